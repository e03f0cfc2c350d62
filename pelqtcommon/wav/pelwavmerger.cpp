// SPDX-License-Identifier: MIT
#include "pelwavmerger.h"

#include "nevutil.h"
#include "pelwavdatachunk.h"
#include "pelwavfile.h"
#include "pelwavinfodatahci.h"
#include "pelwavinfodatahf.h"
#include "pelwavsetupdata.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {
// Sample frames taken from every channel per pass.
const int passFrames = 4096;

const char advice[] = "\nPlease ensure that there is space on the disk and that you have permission to write to the "
                      "destination directory.";

QString absolute(const QString& fileName)
{
    return QFileInfo(fileName).absoluteFilePath();
}

QString formatText(const PelWavFile* file)
{
    const PelWavFmtData* fmt = file->header()->fmt();
    return QString("%1 Hz, %2 bit, %3 %4, code %5")
        .arg(fmt->sampleRate())
        .arg(fmt->bitsPerSamp())
        .arg(fmt->numChannels())
        .arg(fmt->numChannels() == 1 ? "channel" : "channels")
        .arg(file->formatCode());
}

bool sameFormat(const PelWavFile* a, const PelWavFile* b)
{
    const PelWavFmtData* fa = a->header()->fmt();
    const PelWavFmtData* fb = b->header()->fmt();
    return fa->sampleRate() == fb->sampleRate() && fa->bitsPerSamp() == fb->bitsPerSamp() &&
        fa->numChannels() == fb->numChannels() && a->formatCode() == b->formatCode();
}

const quint16 formatPcm = 1;
// Twice the fastest rate a recorder offers.
const quint32 maxSampleRate = 1024000;

// Interleaves one pass: frame i takes sample i of every channel in turn,
// or silence from a channel whose block has no sample i.
template <int Bps>
void interleave(const std::vector<QByteArray>& blocks, const std::vector<qint64>& got, int frames, uint8_t* out)
{
    const size_t n = blocks.size();
    for (size_t ch = 0; ch < n; ++ch) {
        const uint8_t* src = reinterpret_cast<const uint8_t*>(blocks[ch].constData());
        const int full = int(std::min<qint64>(got[ch] / Bps, frames));
        // Sample i of channel ch lands at byte (i * n + ch) * Bps. With 3 channels of 2 bytes,
        // sample 5 of the second channel goes to (5 * 3 + 1) * 2 = 32.
        uint8_t* dst = out + ch * Bps;
        const size_t stride = n * Bps;
        for (int i = 0; i < full; ++i, dst += stride, src += Bps)
            std::memcpy(dst, src, Bps);
        for (int i = full; i < frames; ++i, dst += stride)
            std::memset(dst, 0, Bps);
    }
}

void interleaveAny(
    int bps, const std::vector<QByteArray>& blocks, const std::vector<qint64>& got, int frames, uint8_t* out)
{
    const size_t n = blocks.size();
    for (size_t ch = 0; ch < n; ++ch) {
        const uint8_t* src = reinterpret_cast<const uint8_t*>(blocks[ch].constData());
        const int full = int(std::min<qint64>(got[ch] / bps, frames));
        for (int i = 0; i < frames; ++i) {
            uint8_t* dst = out + (size_t(i) * n + ch) * size_t(bps);
            if (i < full)
                std::memcpy(dst, src + size_t(i) * size_t(bps), size_t(bps));
            else
                std::memset(dst, 0, size_t(bps));
        }
    }
}
} // namespace

PelWavMerger::PelWavMerger(QObject* parent)
    : QObject(parent)
{ }

PelWavMerger::~PelWavMerger()
{
    // The writer closes an output file still open on its own destruction.
    qDeleteAll(m_openFiles);
    if (m_logFile) {
        // The stream is detached before its file is deleted; its own destruction comes later and
        // would otherwise still reach for the device.
        m_logStream.flush();
        m_logStream.setDevice(nullptr);
        delete m_logFile;
    }
}

void PelWavMerger::addFile(const QString& fileName)
{
    m_fileNames.append(fileName);
}

void PelWavMerger::removeFile(const QString& fileName)
{
    const QString path = absolute(fileName);
    for (int i = 0; i < m_openFiles.size(); ++i) {
        PelWavFile* file = m_openFiles.at(i);
        if (absolute(file->fileName()) != path)
            continue;
        m_openFiles.removeAt(i);
        // A plan already built must not keep the released file.
        for (ChannelFiles& channels : m_mergePlan) {
            for (QList<Placement>& placed : channels) {
                placed.erase(
                    std::remove_if(placed.begin(), placed.end(), [file](const Placement& p) { return p.file == file; }),
                    placed.end());
            }
        }
        for (auto it = m_slotFormat.begin(); it != m_slotFormat.end();)
            it = it.value() == file ? m_slotFormat.erase(it) : std::next(it);
        delete file;
        return;
    }
}

void PelWavMerger::setChannels(const QList<quint16>& serials)
{
    m_channelDevices.clear();
    for (int i = 0; i < serials.size() && i < 255; ++i)
        m_channelDevices.insert(quint8(i + 1), serials.at(i));
}

void PelWavMerger::setChannelDevice(quint8 channel, quint16 serial)
{
    m_channelDevices.insert(channel, serial);
}

quint8 PelWavMerger::deviceChannel(quint16 serial) const
{
    for (auto it = m_channelDevices.constBegin(); it != m_channelDevices.constEnd(); ++it) {
        if (it.value() == serial)
            return it.key();
    }
    return 0;
}

QString PelWavMerger::logFileName() const
{
    return m_logFile ? m_logPath : QString();
}

int PelWavMerger::slotCount() const
{
    int n = 0;
    for (const ChannelFiles& channels : m_mergePlan) {
        for (const QList<Placement>& placed : channels) {
            if (!placed.isEmpty()) {
                ++n;
                break;
            }
        }
    }
    return n;
}

QDateTime PelWavMerger::datetimeFromFname(const QString& baseName)
{
    // The date and time follow the prefix, which a logger's user may give
    // "_" of its own, and may be followed by a part of their own (the
    // writer's "_2" for a name already taken): the first pair that reads as
    // a date and a time is the one.
    const QStringList parts = baseName.split('_');
    for (int i = 1; i + 1 < parts.size(); ++i) {
        const QDate date = QDate::fromString(parts.at(i), "yyyyMMdd");
        const QTime time = QTime::fromString(parts.at(i + 1), "hhmmss");
        if (date.isValid() && time.isValid())
            return QDateTime(date, time, Qt::UTC);
    }
    return QDateTime();
}

quint16 PelWavMerger::serialFromFname(const QString& baseName)
{
    return baseName.split('_').first().right(4).toUShort();
}

void PelWavMerger::startMerge()
{
    // Without its log a merge could not say what it left out or cut.
    if (!initLog()) {
        emit mergeFailed(m_logError);
        return;
    }
    buildMergePlan();
    runMergePlan();
}

void PelWavMerger::log(const QString& msg)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (now != m_stampSecs) {
        m_stampSecs = now;
        m_stamp = QLocale::c().toString(QDateTime::fromSecsSinceEpoch(now), "yyyy-MM-dd hh:mm:ss");
    }
    m_logStream << "[" << m_stamp << "]: " << msg << "\n";
    m_logStream.flush();
}

void PelWavMerger::reject(const QString& msg)
{
    log(msg);
    ++m_rejected;
    m_rejections << msg;
}

bool PelWavMerger::initLog()
{
    if (m_logFile) {
        m_logStream.flush();
        m_logStream.setDevice(nullptr);
        delete m_logFile;
        m_logFile = nullptr;
    }
    m_logError.clear();
    const QString base = m_outputDir + "/" +
        QString::fromStdString(NevUtil::dateTimeFname("MERGELOG_", QDateTime::currentSecsSinceEpoch()));
    // The name is easy to guess: whatever is there already, a file of
    // another merge in the same second or a link planted to make us write
    // elsewhere, is left alone and the log takes the next number.
    QString name = base + ".txt";
    int fd = -1;
    for (int n = 2;; ++n) {
        fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST || n > PelWavWriter::MaxNameNumber)
            break;
        name = base + "_" + QString::number(n) + ".txt";
    }
    if (fd < 0) {
        m_logError = "Cannot create the merge log " + name + ": " + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_logFile = new QFile(name);
    if (!m_logFile->open(fd, QIODevice::WriteOnly | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        m_logError = "Cannot create the merge log " + name + ": " + m_logFile->errorString();
        delete m_logFile;
        m_logFile = nullptr;
        return false;
    }
    m_logPath = name;
    m_logStream.setDevice(m_logFile);
    if (name != base + ".txt")
        log("Note: " + base + ".txt exists already and is left as it is.");
    return true;
}

bool PelWavMerger::isOpen(const QString& fileName) const
{
    const QString path = absolute(fileName);
    for (const PelWavFile* file : m_openFiles) {
        if (absolute(file->fileName()) == path)
            return true;
    }
    return false;
}

void PelWavMerger::buildMergePlan()
{
    log("------------------ Started building merge plan. ------------------");
    emit mergeStatusMsg("Building merge plan...");
    m_rejected = 0;
    m_rejections.clear();
    m_shortFiles.clear();

    for (const QString& name : qAsConst(m_fileNames)) {
        QString why;
        PelWavFile* file = PelWavFile::getFile(name, &why);
        if (!file) {
            reject("Warning: Error reading header data (" + why +
                "). Please ensure this is a valid wav file. Rejected file: " + name);
            continue;
        }
        // A file already open means the plan was built before, or the
        // name was given twice; either way no plan is built from here.
        if (isOpen(name)) {
            delete file;
            reject("Error building merge plan: File given twice, no merge plan built. " + name);
            return;
        }
        log("Adding file to merge plan: " + name);
        m_openFiles.append(file);
    }

    if (m_openFiles.isEmpty()) {
        emit mergeFailed("No files were found that matched the merge criteria.");
        return;
    }

    for (PelWavFile* file : qAsConst(m_openFiles)) {
        const QString fileName = file->fileName();
        const QDateTime start = datetimeFromFname(QFileInfo(fileName).baseName());
        auto* info = dynamic_cast<PelWavInfoDataHF*>(file->header()->info());
        if (!info) {
            reject("Error building merge plan: Wav file is from an unsupported device: " + fileName);
            continue;
        }
        const quint16 serial = info->serialNo(1);
        const quint8 channel = deviceChannel(serial);
        // A name without its date and time has no start in the range.
        if (!start.isValid() || start < m_startTime || start > m_endTime) {
            log("Error building merge plan:: Cannot merge " + fileName +
                ". The file is outside of the specified time range.");
            continue;
        }
        if (channel == 0) {
            log("Warning: " + fileName + " is from a device (" + QString::number(serial) +
                ") that is not assigned to a channel.");
            continue;
        }
        // Samples are interleaved byte for byte: every input must be one
        // channel of plain samples in the format of the slot's first file.
        const PelWavFmtData* fmt = file->header()->fmt();
        if (fmt->numChannels() != 1 || file->formatCode() != formatPcm) {
            reject("Error building merge plan: Format " + formatText(file) + " is not single-channel PCM. " + fileName);
            continue;
        }
        if (fmt->sampleRate() == 0 || fmt->blockAlign() == 0) {
            reject("Error building merge plan: Format " + formatText(file) + " has no samples to count. " + fileName);
            continue;
        }
        // Frames are counted by the block, written by the sample size: a
        // header where the two disagree would give more bytes than it holds.
        // (Depths that are no whole bytes are turned down when the slot is merged.)
        if (fmt->bitsPerSamp() % 8 == 0 && fmt->bitsPerSamp() <= 0xFF && fmt->blockAlign() != fmt->bitsPerSamp() / 8) {
            reject("Error building merge plan: Format " + formatText(file) + " has a block of " +
                QString::number(fmt->blockAlign()) + " bytes for its samples. " + fileName);
            continue;
        }
        // Its samples are placed by the second: a damaged rate would fill
        // the disk with the silence before them.
        if (fmt->sampleRate() > maxSampleRate) {
            reject("Error building merge plan: Format " + formatText(file) + " is faster than any recorder records. " +
                fileName);
            continue;
        }
        const qint64 frameBytes = fmt->blockAlign();
        const qint64 declared = file->dataBytes() / frameBytes;
        const qint64 onDisk = qMax<qint64>(0, file->size() - file->dataOffset()) / frameBytes;
        const qint64 frames = qMin(declared, onDisk);
        if (frames == 0) {
            reject("Error building merge plan: File holds no samples. " + fileName);
            continue;
        }
        // The name gives the second of the first sample; a recorder whose
        // sample clock began on a whole second says by its sample number
        // how far into that second the file begins.
        const qint64 rate = fmt->sampleRate();
        const qint64 startFrame = m_startTime.secsTo(start) * rate + qint64(info->seqNum() % quint64(rate));
        if (!place(file, channel, startFrame, frames))
            continue;
        if (frames < declared) {
            m_shortFiles << fileName;
            log("Warning: " + fileName + " is cut short: its header declares " + QString::number(declared) +
                " samples, the file holds " + QString::number(frames) + "; merged as far as it goes.");
        }
    }
    writePlanSummary();
}

bool PelWavMerger::place(PelWavFile* file, quint8 channel, qint64 startFrame, qint64 frames)
{
    const qint64 rate = file->header()->fmt()->sampleRate();
    const qint64 slotFrames = qint64(m_fileLength) * 60 * rate;
    const qint64 firstSlot = startFrame / slotFrames;
    const qint64 lastSlot = (startFrame + frames - 1) / slotFrames;
    for (qint64 slot = firstSlot; slot <= lastSlot; ++slot) {
        const PelWavFile* first = m_slotFormat.value(slot, nullptr);
        if (first && !sameFormat(first, file)) {
            reject("Error building merge plan: Format " + formatText(file) + " doesn't match the slot's first file (" +
                formatText(first) + "). " + file->fileName());
            return false;
        }
    }
    qint64 overlap = 0;
    for (qint64 slot = firstSlot; slot <= lastSlot; ++slot) {
        const qint64 slotStart = slot * slotFrames;
        const qint64 from = qMax(startFrame, slotStart);
        const qint64 to = qMin(startFrame + frames, slotStart + slotFrames);
        QList<Placement>& placed = m_mergePlan[slot][channel];
        // Where an earlier file of the channel has samples, they stay.
        QList<Placement> pieces {{file, from - startFrame, from - slotStart, to - from}};
        for (const Placement& q : qAsConst(placed)) {
            QList<Placement> rest;
            for (const Placement& r : qAsConst(pieces)) {
                const qint64 a = r.slotFrame, b = r.slotFrame + r.frames;
                const qint64 qa = q.slotFrame, qb = q.slotFrame + q.frames;
                if (b <= qa || a >= qb) {
                    rest << r;
                    continue;
                }
                overlap += qMin(b, qb) - qMax(a, qa);
                if (a < qa)
                    rest << Placement {r.file, r.fileFrame, a, qa - a};
                if (b > qb)
                    rest << Placement {r.file, r.fileFrame + (qb - a), qb, b - qb};
            }
            pieces = rest;
        }
        placed += pieces;
        if (!m_slotFormat.contains(slot))
            m_slotFormat.insert(slot, file);
        std::sort(placed.begin(), placed.end(),
            [](const Placement& x, const Placement& y) { return x.slotFrame < y.slotFrame; });
    }
    if (overlap > 0)
        log("Warning: " + file->fileName() + " overlaps an earlier file of channel " + QString::number(channel) +
            " by " + QString::number(overlap) + " samples; the earlier file's samples are kept there.");
    return true;
}

void PelWavMerger::writePlanSummary()
{
    // Digits as everywhere else in the log, whatever the user's language.
    const QLocale c = QLocale::c();
    const QString format("yyyy-MM-dd hh:mm:ss");
    log("-------------------- MERGE PLAN DETAILS --------------------");
    m_logStream << "\tTime span:\t" << slotCount() << " min\n";
    m_logStream << "\tFile length (minutes):\t" << m_fileLength << "\n";
    m_logStream << "\tStart time:\t" << c.toString(m_startTime, format) << "\n";
    m_logStream << "\tEnd time:\t" << c.toString(m_endTime, format) << "\n";
    m_logStream << "\t-- Merge Map Summary: --\n";
    for (auto slot = m_mergePlan.constBegin(); slot != m_mergePlan.constEnd(); ++slot) {
        if (!m_slotFormat.contains(slot.key()))
            continue;
        m_logStream << "\t" << c.toString(slotStart(slot.key()), format) << " (" << m_channelDevices.size()
                    << " channels) \n";
        // Every channel keeps its place; one without samples here is silent.
        for (auto ch = m_channelDevices.constBegin(); ch != m_channelDevices.constEnd(); ++ch) {
            m_logStream << "\t\tChannel " << ch.key() << ": ";
            QStringList names;
            for (const Placement& p : slot.value().value(ch.key())) {
                if (!names.contains(p.file->fileName()))
                    names << p.file->fileName();
            }
            if (names.isEmpty())
                m_logStream << "no file of " << ch.value() << ", silence";
            for (const QString& name : qAsConst(names))
                m_logStream << name << ", ";
            m_logStream << "\n";
        }
    }
    if (m_rejected > 0)
        m_logStream << "\tRejected files:\t" << m_rejected << "\n";
    m_logStream.flush();
}

void PelWavMerger::writeError()
{
    const WavWriteErr code = m_writer.errorCode();
    QString reason = QString::fromUtf8(PelWavWriter::errorStr(code).c_str());
    // Neither a format no file holds nor names all taken is the disk's fault.
    if (code == WavErrFormat)
        reason += " (" + QString::fromStdString(m_writer.lastFormatProblem()) + ")";
    else if (code != WavErrNames)
        reason += advice;
    emit mergeFailed(reason);
    m_abortFlag = true;
}

// A record the writer leaves unhandled is offered again until it is marked handled or an error
// shows, so one record can take several turns. A false return is passed up through mergeSlot to
// runMergePlan, which then ends without a further signal.
bool PelWavMerger::send(PelWavEventData* record)
{
    WavStreamEvent ev(record);
    while (!ev.handled) {
        m_writer.dispatch(&ev);
        if (m_writer.errorCode() != WavErrNone) {
            writeError();
            // What was merged stays a readable, shorter file.
            m_writer.reset();
            return false;
        }
    }
    return true;
}

void PelWavMerger::runMergePlan()
{
    emit mergeStatusMsg("Starting Merge.");
    m_writer.setMaxLength(m_fileLength * 60);
    m_writer.setPath(m_outputDir.toUtf8().toStdString());

    for (auto slot = m_mergePlan.constBegin(); slot != m_mergePlan.constEnd(); ++slot) {
        if (m_abortFlag)
            break;
        if (!m_slotFormat.contains(slot.key()))
            continue;
        if (!mergeSlot(slot.key(), slot.value()))
            return; // a write error ends the merge; it has been reported
    }

    if (m_abortFlag) {
        log("Merge Aborted!");
        emit mergeAborted();
        return;
    }
    log("Merge Complete!");
    emit mergeComplete();
}

bool PelWavMerger::openOutput(PelWavInfoDataHCI* info, const PelWavSetupData& setup, qint64 t, QString* written)
{
    info->setFilename(NevUtil::dateTimeFname("MERGED_", time_t(t)));
    info->setTime(int(t));
    const QString name = QString::fromStdString(info->filename()) + ".wav";
    // The writer creates the file on the INFO record and never replaces
    // one: where the name is taken it picks another, which only it knows.
    const bool opened = send(info);
    *written = m_writer.fileCreated() ? QString::fromStdString(m_writer.outputFileName()) : name;
    if (m_writer.fileCreated())
        log("Created file: " + *written);
    PelWavSetupData copy = setup;
    return opened && send(&copy);
}

bool PelWavMerger::mergeSlot(qint64 slot, const ChannelFiles& channels)
{
    // Every assigned channel in its place, with or without samples here.
    const int n = m_channelDevices.size();
    std::vector<const QList<Placement>*> placed;
    qint64 end = 0;
    for (auto ch = m_channelDevices.constBegin(); ch != m_channelDevices.constEnd(); ++ch) {
        const auto it = channels.constFind(ch.key());
        placed.push_back(it == channels.constEnd() ? nullptr : &it.value());
        if (it == channels.constEnd())
            continue;
        for (const Placement& p : it.value())
            end = qMax(end, p.slotFrame + p.frames);
    }
    const PelWavFile* first = m_slotFormat.value(slot);
    const qint64 t = slotStart(slot).toSecsSinceEpoch();

    PelWavInfoDataHCI info(static_cast<uint8_t>(n));
    info.setNumChannels(static_cast<uint8_t>(n));
    info.setVoltsPk(3.0f);
    info.setCreator("PelWavMergerV0  ");
    info.setSeqNum(0);

    const PelWavFmtData* fmt = first->header()->fmt();
    const qint64 rate = fmt->sampleRate();
    PelWavSetupData setup;
    setup.setBitDepth(uint8_t(fmt->bitsPerSamp()));
    setup.setSampleRate(fmt->sampleRate());
    setup.setBigEndian(false);
    setup.setGain(0);

    info.setDeviceType(DEV_BASE_CONTROLLER, 0);
    info.setSerialNo(0, 0);
    const PelWavInfoData* firstInfo = first->header()->info();
    int k = 1;
    for (auto ch = m_channelDevices.constBegin(); ch != m_channelDevices.constEnd(); ++ch, ++k) {
        const QList<Placement>* list = placed[size_t(k - 1)];
        const PelWavInfoData* in = list && !list->isEmpty() ? list->first().file->header()->info() : nullptr;
        // A silent channel still says whose it is.
        info.setDeviceType(uint8_t(NevUtil::deviceType((in ? in : firstInfo)->deviceStr(1))), uint8_t(k));
        info.setSerialNo(in ? in->serialNo(1) : ch.value(), uint8_t(k));
        if (!in)
            continue;
        info.setSensitivity(in->sensitivity(1), uint8_t(k));
        info.setTemperature(in->temperature(1), uint8_t(k));
        info.setHumidity(in->humidity(1), uint8_t(k));
    }

    const int bps = int(setup.bytesPerSample());
    // Samples are interleaved in whole bytes and every output chunk says
    // its size in bits: less than a byte, a depth between two whole bytes
    // (its chunks would announce more bytes than a pass holds) or one that
    // the record cannot carry is no format we can merge.
    if (bps == 0 || fmt->bitsPerSamp() % 8 != 0 || fmt->bitsPerSamp() > 0xFF) {
        const QString outName = QString::fromStdString(NevUtil::dateTimeFname("MERGED_", time_t(t))) + ".wav";
        emit mergeStatusMsg("Merging file: " + outName);
        log("Error building merge plan: Unsupported bit depth " + QString::number(fmt->bitsPerSamp()) + ". Skipped " +
            outName);
        return true;
    }

    QString written;
    const bool opened = openOutput(&info, setup, t, &written);
    emit mergeStatusMsg("Merging file: " + written);
    if (!opened)
        return false;

    // A RIFF file counts its bytes in 32 bits: a slot that would pass that
    // goes on in a next file, cut on a whole second so that the next
    // file's name and created time are those of its first sample.
    const qint64 frameBytes = qint64(n) * bps;
    auto framesPerFile = [&] {
        const qint64 header = qint64(m_writer.riffChunkSize()) - m_writer.dataWritten();
        const qint64 room = qMin<qint64>(m_outputDataLimit, qint64(UINT32_MAX) - header - 1);
        const qint64 second = frameBytes * rate;
        return room >= second ? room / second * rate : qMax<qint64>(1, room / frameBytes);
    };
    qint64 fileStart = 0;
    qint64 fileFrames = framesPerFile();

    std::vector<QByteArray> blocks(size_t(n), QByteArray(passFrames * bps, '\0'));
    std::vector<qint64> got(size_t(n), 0);
    QByteArray frames(n * passFrames * bps, '\0');
    uint8_t* out = reinterpret_cast<uint8_t*>(frames.data());

    // Unsigned 8-bit samples are silent half-way up.
    const int silence = bps == 1 ? 0x80 : 0;
    qint64 done = 0;
    while (done < end && !m_abortFlag) {
        if (done == fileStart + fileFrames) {
            m_writer.reset();
            if (m_writer.errorCode() != WavErrNone) {
                writeError();
                return false;
            }
            const QString full = written;
            const qint64 at = t + done / rate;
            const QString next = QString::fromStdString(NevUtil::dateTimeFname("MERGED_", time_t(at))) + ".wav";
            log(full + " merged: " + QString::number(fileFrames) +
                " samples, as many as a WAV file holds; the slot goes on in " + next + ".");
            if (!openOutput(&info, setup, at, &written))
                return false;
            emit mergeStatusMsg("Continuing in file: " + written);
            fileStart = done;
            fileFrames = framesPerFile();
        }
        const qint64 count = std::min<qint64>({passFrames, end - done, fileStart + fileFrames - done});
        for (int ch = 0; ch < n; ++ch) {
            char* block = blocks[size_t(ch)].data();
            std::memset(block, silence, size_t(count * bps));
            got[size_t(ch)] = count * bps;
            if (!placed[size_t(ch)])
                continue;
            for (const Placement& p : *placed[size_t(ch)]) {
                const qint64 a = qMax(done, p.slotFrame);
                const qint64 b = qMin(done + count, p.slotFrame + p.frames);
                if (a >= b)
                    continue;
                const qint64 want = (b - a) * bps;
                PelWavFile* file = p.file;
                const qint64 at = file->dataOffset() + (p.fileFrame + a - p.slotFrame) * bps;
                const qint64 r = file->pos() == at || file->seek(at) ? file->read(block + (a - done) * bps, want) : -1;
                if (r < want && !m_shortFiles.contains(file->fileName())) {
                    m_shortFiles << file->fileName();
                    log("Warning: " + file->fileName() +
                        " ended early while it was merged; the rest of it is silence.");
                }
            }
        }
        switch (bps) {
        case 2:
            interleave<2>(blocks, got, int(count), out);
            break;
        case 3:
            interleave<3>(blocks, got, int(count), out);
            break;
        case 4:
            interleave<4>(blocks, got, int(count), out);
            break;
        default:
            interleaveAny(bps, blocks, got, int(count), out);
            break;
        }

        PelWavDataChunk chunk;
        chunk.setBitDepth(setup.bitDepth());
        chunk.setNumChannels(uint8_t(n));
        chunk.setNumSamples(uint16_t(count));
        chunk.setBigEndian(false);
        chunk.setData(out);
        if (!send(&chunk))
            return false;
        done += count;

        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }

    if (done < end)
        log(written + " is incomplete: the merge was aborted after " + QString::number(done - fileStart) + " of " +
            QString::number(qMin(end, fileStart + fileFrames) - fileStart) + " samples.");
    else
        log(written + " merged.");

    // A slot shorter than its length leaves the output open: close it now,
    // so it is readable and the next slot opens its own.
    if (m_writer.isFileOpen()) {
        m_writer.reset();
        if (m_writer.errorCode() != WavErrNone) {
            writeError();
            return false;
        }
    }
    return true;
}
