// SPDX-License-Identifier: MIT
#include "ctlargs.h"
#include "ctlwavrun.h"

#include "pelwavfile.h"
#include "pelwavinfofields.h"
#include "pelwavlogger.h"
#include "pelqtpeertext.h"

#include <QFileInfo>

#include <memory>

namespace {

const char* const kUsage = "FILE...";
const QString kAbsent = QStringLiteral("not recorded");

// Every text of a recording is the recorder's (or whoever made the file):
// shown by the peer text rule, never raw.
QString text(const std::string& s)
{
    return s.empty() ? kAbsent : PelQtPeerText::shown(s);
}

// One value per channel, as recorded; a channel without one says so.
QString perChannel(const std::vector<std::string>& values, const QString& unit)
{
    QStringList parts;
    bool any = false;
    for (const std::string& v : values) {
        any = any || !v.empty();
        parts << (v.empty() ? QStringLiteral("?") : PelQtPeerText::shown(v));
    }
    return any ? parts.join(QStringLiteral(", ")) + " " + unit : kAbsent;
}

QString deviceText(const PelWavInfoFields::Device& d)
{
    QString name = PelQtPeerText::shown(d.name);
    if (name.isEmpty())
        name = QStringLiteral("unnamed device");
    return name + " #" + (d.serial.empty() ? QStringLiteral("?") : PelQtPeerText::shown(d.serial));
}

QString code(const QByteArray& c)
{
    return "\"" + PelQtPeerText::ascii(c) + "\"";
}

// Chunks that writers (sox, ffmpeg, libsndfile, broadcast and field
// recorders) put between `fmt ` and `data` as a matter of course.
bool standardChunk(const QByteArray& code)
{
    static const char* const known[] = {"fact", "LIST", "bext", "JUNK", "junk", "PAD ", "FLLR", "cue ", "smpl", "inst",
        "iXML", "axml", "id3 ", "ID3 ", "acid", "plst", "PEAK", "minf", "elm1", "regn", "umid", "cart", "levl", "DISP",
        "afsp", "ds64", "chna", "dbmd", "wavl", "slnt", "data"};
    for (const char* k : known) {
        if (code == k)
            return true;
    }
    return false;
}

const qint64 kFourGiB = qint64(1) << 32;

// What a reader that trusts the header's usual order would get wrong.
QStringList warnings(const PelWavFile& file)
{
    QStringList w;
    const QList<PelWavFile::Chunk>& chunks = file.chunks();
    for (int i = 0; i + 1 < chunks.size(); ++i) {
        if (chunks[i].code == "fmt " && !standardChunk(chunks[i + 1].code))
            w << "the chunk after \"fmt \" is " + code(chunks[i + 1].code) + " (" +
                    QString::number(chunks[i + 1].size) + " bytes), not \"data\"";
    }
    const qint64 held = qMax<qint64>(0, file.sizeAtOpen() - file.dataOffset());
    if (file.sizeWrapped())
        w << "the file is " + QString::number(file.sizeAtOpen()) +
                " bytes, more than the 4 GiB a RIFF file's sizes can "
                "count: its data size (" +
                QString::number(file.declaredDataBytes()) + ") has wrapped, and the " + QString::number(held) +
                " bytes up to the end of the file are taken as samples";
    else if (!file.isRf64() && file.sizeAtOpen() > kFourGiB + 8)
        w << "the file is " + QString::number(file.sizeAtOpen()) +
                " bytes, more than the 4 GiB a RIFF file's sizes can "
                "count: they cannot describe it";
    if (file.dataSizeOpen())
        w << QStringLiteral("the data size is 0xFFFFFFFF, left open by a streaming writer: the samples are taken to "
                            "the end of the file");
    else if (file.declaredDataBytes() > held)
        w << "the data chunk declares " + QString::number(file.declaredDataBytes()) + " bytes, but only " +
                QString::number(held) + " follow in the file";
    for (const PelWavFile::Chunk& c : chunks) {
        if (c.code != "data" && c.offset + 8 + qint64(c.size) > file.sizeAtOpen())
            w << "the " + code(c.code) + " chunk at offset " + QString::number(c.offset) + " declares " +
                    QString::number(c.size) + " bytes, past the end of the file";
    }
    return w;
}

void printFile(QTextStream& out, const QString& name, PelWavFile& file)
{
    const PelWavHeader* h = file.header();
    const PelWavFmtData* fmt = h->fmt();
    const qint64 held = qMax<qint64>(0, qMin(file.dataBytes(), file.sizeAtOpen() - file.dataOffset()));
    const quint32 bytesPerSec = fmt->bytesPerSec();
    const qint64 seconds = bytesPerSec ? held / bytesPerSec : 0;
    const qint64 frames = fmt->blockAlign() ? held / fmt->blockAlign() : 0;
    QString format;
    if (fmt->compCode() == 1)
        format = QStringLiteral("PCM");
    else if (file.formatCode() == 1)
        format = QStringLiteral("PCM (extensible)");
    else
        format = QStringLiteral("code %1").arg(file.formatCode());
    if (file.isRf64())
        format += QStringLiteral(" in RF64");
    out << PelQtPeerText::shown(name) << "\n";
    out << "  format:      " << format << ", " << fmt->numChannels()
        << (fmt->numChannels() == 1 ? " channel, " : " channels, ") << fmt->sampleRate() << " Hz, "
        << fmt->bitsPerSamp() << " bit, " << bytesPerSec << " bytes/s, block " << fmt->blockAlign() << "\n";
    // Seconds to the millisecond, from whole frames: 48 frames at 48 kHz
    // are 0.001 s, not 0 s.
    const QString exact =
        fmt->sampleRate() ? QString::number(double(frames) / fmt->sampleRate(), 'f', 3) : QStringLiteral("?");
    out << "  length:      " << exact << " s (" << QString::fromStdString(secondsToLenStr(int(seconds))) << "), "
        << frames << (frames == 1 ? " frame, " : " frames, ") << held << " bytes of samples\n";
    QStringList layout;
    for (const PelWavFile::Chunk& c : file.chunks())
        layout << PelQtPeerText::ascii(c.code) + " " + QString::number(c.size);
    out << "  chunks:      " << layout.join(QStringLiteral(", ")) << "\n";

    const QByteArray& payload = file.infoPayload();
    const PelWavInfoFields info =
        PelWavInfoFields::parse(reinterpret_cast<const uint8_t*>(payload.constData()), size_t(payload.size()));
    if (info.layout == PelWavInfoFields::LayoutNone) {
        out << "  info:        " << kAbsent << "\n";
    } else {
        // A device logged alone is named by its channel; an array or a
        // merge by its host, with a line per channel.
        const bool named = info.hasHost && !info.host.name.empty();
        if (named)
            out << "  device:      " << deviceText(info.host) << "\n";
        else if (!info.devices.empty())
            out << "  device:      " << deviceText(info.devices.front()) << "\n";
        else
            out << "  device:      " << kAbsent << "\n";
        if (named || info.devices.size() > 1) {
            for (size_t k = 0; k < info.devices.size(); ++k)
                out << QStringLiteral("  channel %1:").arg(k + 1).leftJustified(15) << deviceText(info.devices[k])
                    << "\n";
        }
        if (!info.product.empty())
            out << "  model:       " << PelQtPeerText::shown(info.product) << "\n";
        out << "  created:     " << text(info.created);
        if (info.hasTimestamp)
            out << " (" << info.timestamp << ")";
        out << "\n";
        out << "  creator:     " << text(info.creator) << "\n";
        out << "  name:        " << text(info.name) << "\n";
        out << "  peak volts:  " << text(info.voltsPk) << "\n";
        out << "  sensitivity: " << perChannel(info.sensitivities, QStringLiteral("dB re 1 V/uPa")) << "\n";
        out << "  humidity:    " << perChannel(info.humidities, QStringLiteral("%RH")) << "\n";
        out << "  temperature: " << perChannel(info.temperatures, QStringLiteral("deg C")) << "\n";
        out << "  max count:   " << text(info.maxCount) << "\n";
        out << "  sequence:    " << text(info.seqNum) << "\n";
    }
    for (const QString& w : warnings(file))
        out << "  warning:     " << w << "\n";
}

int runWavinfo(CtlContext& ctx)
{
    if (!ctlArgCount(ctx, "wavinfo", kUsage, 1, -1))
        return CTL_USAGE;
    int status = CTL_OK;
    for (const QString& name : qAsConst(ctx.args)) {
        if (name.isEmpty()) {
            ctx.out->flush();
            *ctx.err << "vantorctl: wavinfo: an empty file name" << Qt::endl;
            status = CTL_FILE;
            continue;
        }
        QString why;
        std::unique_ptr<PelWavFile> file(PelWavFile::getFile(name, &why));
        if (!file) {
            // What came before it is shown first.
            ctx.out->flush();
            *ctx.err << "vantorctl: " << PelQtPeerText::shown(name) << ": " << why << Qt::endl;
            status = CTL_FILE;
            continue;
        }
        // Written out when the buffer fills, not after every file: a
        // thousand files are then a few writes.
        printFile(*ctx.out, name, *file);
    }
    return status;
}

} // namespace

VANTORCTL_COMMAND(wavinfo, kUsage, "print the format, length and INFO fields of WAV recordings", runWavinfo);
