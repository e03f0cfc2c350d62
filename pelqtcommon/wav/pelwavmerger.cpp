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

#include <cstring>
#include <vector>

namespace {
// Sample frames taken from every channel per pass.
const int passFrames = 4096;

const char advice[] =
    "\nPlease ensure that there is space on the disk and that you have permission to write to the destination directory.";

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
    return fa->sampleRate() == fb->sampleRate() && fa->bitsPerSamp() == fb->bitsPerSamp()
        && fa->numChannels() == fb->numChannels() && a->formatCode() == b->formatCode();
}

const quint16 formatPcm = 1;

// Interleaves one pass: frame i takes sample i of every channel in turn,
// or silence from a channel whose block has no sample i.
template <int Bps>
void interleave(const std::vector<QByteArray>& blocks, const std::vector<qint64>& got, int frames, uint8_t* out)
{
    const size_t n = blocks.size();
    for (size_t ch = 0; ch < n; ++ch) {
        const uint8_t* src = reinterpret_cast<const uint8_t*>(blocks[ch].constData());
        const int full = int(std::min<qint64>(got[ch] / Bps, frames));
        uint8_t* dst = out + ch * Bps;
        const size_t stride = n * Bps;
        for (int i = 0; i < full; ++i, dst += stride, src += Bps)
            std::memcpy(dst, src, Bps);
        for (int i = full; i < frames; ++i, dst += stride)
            std::memset(dst, 0, Bps);
    }
}

void interleaveAny(int bps, const std::vector<QByteArray>& blocks, const std::vector<qint64>& got, int frames,
                   uint8_t* out)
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
}

PelWavMerger::PelWavMerger(QObject* parent)
    : QObject(parent)
{
}

PelWavMerger::~PelWavMerger()
{
    // The writer closes an output file still open on its own destruction.
    qDeleteAll(m_openFiles);
    if (m_logFile) {
        m_logStream.flush();
        m_logStream.setDevice(nullptr);
        delete m_logFile;
    }
}

void PelWavMerger::addFile(QString fileName)
{
    m_fileNames.append(fileName);
}

void PelWavMerger::removeFile(QString fileName)
{
    const QString path = absolute(fileName);
    for (int i = 0; i < m_openFiles.size(); ++i) {
        PelWavFile* file = m_openFiles.at(i);
        if (absolute(file->fileName()) != path)
            continue;
        m_openFiles.removeAt(i);
        // A plan already built must not keep the released file.
        for (ChannelFiles& channels : m_mergePlan) {
            for (QList<PelWavFile*>& files : channels)
                files.removeAll(file);
        }
        delete file;
        return;
    }
}

void PelWavMerger::setChannels(QList<quint16> serials)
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
    return m_logFile ? m_logFile->fileName() : QString();
}

int PelWavMerger::slotCount() const
{
    int n = 0;
    for (const ChannelFiles& channels : m_mergePlan) {
        for (const QList<PelWavFile*>& files : channels) {
            if (!files.isEmpty()) {
                ++n;
                break;
            }
        }
    }
    return n;
}

QDateTime PelWavMerger::datetimeFromFname(QString baseName)
{
    const QStringList parts = baseName.split('_');
    if (parts.size() < 3)
        return QDateTime();
    const QDate date = QDate::fromString(parts.at(1), "yyyyMMdd");
    const QTime time = QTime::fromString(parts.at(2), "hhmmss");
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

quint16 PelWavMerger::serialFromFname(QString baseName)
{
    return baseName.split('_').first().right(4).toUShort();
}

void PelWavMerger::startMerge()
{
    initLog();
    buildMergePlan();
    runMergePlan();
}

void PelWavMerger::log(const QString& msg)
{
    m_logStream << "[" << QLocale::c().toString(QDateTime::currentDateTime(), "yyyy-MM-dd hh:mm:ss") << "]: " << msg << "\n";
    m_logStream.flush();
}

void PelWavMerger::reject(const QString& msg)
{
    log(msg);
    ++m_rejected;
}

void PelWavMerger::initLog()
{
    if (m_logFile) {
        m_logStream.flush();
        m_logStream.setDevice(nullptr);
        delete m_logFile;
        m_logFile = nullptr;
    }
    const QString name = QString::fromStdString(
        NevUtil::dateTimeFname("MERGELOG_", QDateTime::currentSecsSinceEpoch()));
    m_logFile = new QFile(m_outputDir + "/" + name + ".txt");
    if (m_logFile->open(QIODevice::Append | QIODevice::Text))
        m_logFile->resize(0);
    m_logStream.setDevice(m_logFile);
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

    for (const QString& name : qAsConst(m_fileNames)) {
        QString why;
        PelWavFile* file = PelWavFile::getFile(name, &why);
        if (!file) {
            reject("Warning: Error reading header data (" + why
                   + "). Please ensure this is a valid wav file. Rejected file: " + name);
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

    // The format every further file of a slot has to match.
    QMap<qint64, const PelWavFile*> slotFormat;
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
            log("Error building merge plan:: Cannot merge " + fileName + ". The file is outside of the specified time range.");
            continue;
        }
        if (channel == 0) {
            log("Warning: " + fileName + " is from a device (" + QString::number(serial)
                + ") that is not assigned to a channel.");
            continue;
        }
        const qint64 slot = m_startTime.secsTo(start) / 60;
        ChannelFiles& channels = m_mergePlan[slot];
        const quint32 length = file->length();
        if (qint64(length) != qint64(m_fileLength) * 60) {
            reject("Error building merge plan: File length " + QString::number(length)
                   + " doesn't match merge file length. " + fileName);
            continue;
        }
        // Samples are interleaved byte for byte: every input must be one
        // channel of plain samples in the format of the slot's first file.
        if (file->header()->fmt()->numChannels() != 1 || file->formatCode() != formatPcm) {
            reject("Error building merge plan: Format " + formatText(file) + " is not single-channel PCM. "
                   + fileName);
            continue;
        }
        const PelWavFile* first = slotFormat.value(slot, nullptr);
        if (first && !sameFormat(first, file)) {
            reject("Error building merge plan: Format " + formatText(file) + " doesn't match the slot's first file ("
                   + formatText(first) + "). " + fileName);
            continue;
        }
        if (!first)
            slotFormat.insert(slot, file);
        channels[channel].append(file);
    }
    writePlanSummary();
}

void PelWavMerger::writePlanSummary()
{
    // Digits as everywhere else in the log, whatever the user's language.
    const QLocale c = QLocale::c();
    const QString format("yyyy-MM-dd hh:mm:ss");
    log("-------------------- MERGE PLAN DETAILS --------------------");
    m_logStream << "\tTime span:\t" << m_mergePlan.size() << " min\n";
    m_logStream << "\tFile length (minutes):\t" << m_fileLength << "\n";
    m_logStream << "\tStart time:\t" << c.toString(m_startTime, format) << "\n";
    m_logStream << "\tEnd time:\t" << c.toString(m_endTime, format) << "\n";
    m_logStream << "\t-- Merge Map Summary: --\n";
    for (auto slot = m_mergePlan.constBegin(); slot != m_mergePlan.constEnd(); ++slot) {
        m_logStream << "\t" << c.toString(m_startTime.addSecs(slot.key() * 60), format) << " (" << slot.value().size()
                    << " channels) \n";
        for (auto ch = slot.value().constBegin(); ch != slot.value().constEnd(); ++ch) {
            m_logStream << "\t\tChannel " << ch.key() << ": ";
            for (const PelWavFile* file : ch.value())
                m_logStream << file->fileName() << ", ";
            m_logStream << "\n";
        }
    }
    if (m_rejected > 0)
        m_logStream << "\tRejected files:\t" << m_rejected << "\n";
    m_logStream.flush();
}

void PelWavMerger::writeError()
{
    const QString reason = QString::fromUtf8(PelWavWriter::errorStr(m_writer.errorCode()).c_str()) + advice;
    emit mergeFailed(reason);
    m_abortFlag = true;
}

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
        bool empty = true;
        for (const QList<PelWavFile*>& files : slot.value())
            empty = empty && files.isEmpty();
        if (empty)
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

bool PelWavMerger::mergeSlot(qint64 slot, const ChannelFiles& channels)
{
    // One file per channel: the first that started in this minute.
    std::vector<PelWavFile*> files;
    std::vector<PelWavInfoData*> infos;
    for (const QList<PelWavFile*>& list : channels) {
        if (list.isEmpty())
            continue;
        files.push_back(list.first());
        infos.push_back(list.first()->header()->info());
    }
    const int n = int(files.size());
    const qint64 t = m_startTime.addSecs(slot * 60).toSecsSinceEpoch();

    PelWavInfoDataHCI info(static_cast<uint8_t>(n));
    info.setNumChannels(static_cast<uint8_t>(n));
    info.setFilename(NevUtil::dateTimeFname("MERGED_", time_t(t)));
    info.setVoltsPk(3.0f);
    info.setTime(int(t));
    info.setCreator("PelWavMergerV0  ");
    info.setSeqNum(0);

    const PelWavFmtData* fmt = files.front()->header()->fmt();
    PelWavSetupData setup;
    setup.setBitDepth(uint8_t(fmt->bitsPerSamp()));
    setup.setSampleRate(fmt->sampleRate());
    setup.setBigEndian(false);
    setup.setGain(0);

    const QString outName = QString::fromStdString(info.filename()) + ".wav";

    info.setDeviceType(DEV_BASE_CONTROLLER, 0);
    info.setSerialNo(0, 0);
    for (int k = 1; k <= n; ++k) {
        const PelWavInfoData* in = infos[size_t(k - 1)];
        info.setDeviceType(uint8_t(NevUtil::deviceType(in->deviceStr(1))), uint8_t(k));
        info.setSerialNo(in->serialNo(1), uint8_t(k));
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
        emit mergeStatusMsg("Merging file: " + outName);
        log("Error building merge plan: Unsupported bit depth " + QString::number(fmt->bitsPerSamp())
            + ". Skipped " + outName);
        return true;
    }

    // The writer creates the file on the INFO record and never replaces
    // one: where the name is taken it picks another, which only it knows.
    const bool opened = send(&info);
    const QString written = m_writer.fileCreated() ? QString::fromStdString(m_writer.outputFileName()) : outName;
    emit mergeStatusMsg("Merging file: " + written);
    if (m_writer.fileCreated())
        log("Created file: " + written);
    if (!opened || !send(&setup))
        return false;

    for (PelWavFile* file : files)
        file->seekToSec(0);

    std::vector<QByteArray> blocks(size_t(n), QByteArray(passFrames * bps, '\0'));
    std::vector<qint64> got(size_t(n), 0);
    QByteArray frames(n * passFrames * bps, '\0');
    uint8_t* out = reinterpret_cast<uint8_t*>(frames.data());

    bool ended = false;
    while (!ended && !m_abortFlag) {
        qint64 total = 0;
        for (int ch = 0; ch < n; ++ch) {
            const qint64 r = files[size_t(ch)]->readSamples(blocks[size_t(ch)].data(), passFrames * bps);
            got[size_t(ch)] = r > 0 ? r : 0;
            total += got[size_t(ch)];
        }
        const int count = int(total / bps / n);
        switch (bps) {
        case 2:
            interleave<2>(blocks, got, count, out);
            break;
        case 3:
            interleave<3>(blocks, got, count, out);
            break;
        case 4:
            interleave<4>(blocks, got, count, out);
            break;
        default:
            interleaveAny(bps, blocks, got, count, out);
            break;
        }
        if (m_abortFlag)
            break;

        PelWavDataChunk chunk;
        chunk.setBitDepth(setup.bitDepth());
        chunk.setNumChannels(uint8_t(n));
        chunk.setNumSamples(uint16_t(count));
        chunk.setBigEndian(false);
        chunk.setData(out);
        if (!send(&chunk))
            return false;

        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        // A read that brings nothing ends the slot too, so a failing
        // device cannot keep us here.
        ended = total == 0;
        for (PelWavFile* file : files)
            ended = ended || file->atDataEnd();
    }

    log(written + " merged.");
    for (PelWavFile* file : files)
        file->close();

    // Inputs shorter than their headers leave the output short and open:
    // close it now, so it is readable and the next slot opens its own.
    if (m_writer.isFileOpen()) {
        m_writer.reset();
        if (m_writer.errorCode() != WavErrNone) {
            writeError();
            return false;
        }
    }
    return true;
}
