// SPDX-License-Identifier: MIT
#include "ctlargs.h"
#include "ctljson.h"
#include "ctlwavrun.h"

#include "pelwavfile.h"
#include "pelwavinfofields.h"
#include "pelwavlogger.h"
#include "pelpeertext.h"
#include "pelqtpeertext.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <charconv>
#include <memory>
#include <string>
#include <type_traits>

namespace {

const char* const kUsage = "[--json] FILE...";

QString code(const QByteArray& c)
{
    // The quotes make a padded code such as "PAD " readable, as its last blank would otherwise be
    // lost in the sentence.
    return "\"" + PelQtPeerText::ascii(c) + "\"";
}

// Chunks that writers (sox, ffmpeg, libsndfile, broadcast and field
// recorders) put between `fmt ` and `data` as a matter of course.
bool standardChunk(const QByteArray& code)
{
    // Codes are four characters and compared with their case and blanks, so "JUNK" and "junk" are
    // both listed and "cue " needs its blank.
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
    // Each finding becomes one sentence without a line end; the list stays empty for a file with
    // nothing to report.
    QStringList w;
    const QList<PelWavFile::Chunk>& chunks = file.chunks();
    // Stops one short of the end, as the body looks at the next chunk; a list of no chunk or one
    // chunk is passed over.
    for (int i = 0; i + 1 < chunks.size(); ++i) {
        if (chunks[i].code == "fmt " && !standardChunk(chunks[i + 1].code))
            w << "the chunk after \"fmt \" is " + code(chunks[i + 1].code) + " (" +
                    QString::number(chunks[i + 1].size) + " bytes), not \"data\"";
    }
    // Bytes from the start of the samples to the end of the file; a data offset past the end
    // counts as 0, not as a negative length.
    const qint64 held = qMax<qint64>(0, file.sizeAtOpen() - file.dataOffset());
    // A wrapped size is reported first and alone. The other branch allows 8 bytes over 4 GiB
    // because the RIFF size does not count its own code and size field.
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
    // Tested before the declared size, so that a size left open gets its own message and not one
    // about missing bytes. Otherwise 1000 bytes declared with 600 held gives a warning, while 600
    // declared with 1000 held gives none.
    if (file.dataSizeOpen())
        w << QStringLiteral("the data size is 0xFFFFFFFF, left open by a streaming writer: the samples are taken to "
                            "the end of the file");
    else if (file.declaredDataBytes() > held)
        w << "the data chunk declares " + QString::number(file.declaredDataBytes()) + " bytes, but only " +
                QString::number(held) + " follow in the file";
    for (const PelWavFile::Chunk& c : chunks) {
        // The 8 is the chunk's code and size field, which its size leaves out: a chunk at offset
        // 36 declaring 100 bytes ends at 144, past the end of a 120-byte file. The sum is made in
        // 64 bits so that a size near 4 GiB cannot wrap it. The data chunk is left to the checks
        // above.
        if (c.code != "data" && c.offset + 8 + qint64(c.size) > file.sizeAtOpen())
            w << "the " + code(c.code) + " chunk at offset " + QString::number(c.offset) + " declares " +
                    QString::number(c.size) + " bytes, past the end of the file";
    }
    return w;
}

// What wavinfo says of one file, in either output.
struct Facts
{
    // Borrowed from the file's header and not freed here; both callers hold the PelWavFile for as
    // long as they use their Facts.
    const PelWavFmtData* fmt = nullptr;
    QString format;
    qint64 held = 0; // bytes of samples the file really holds
    // Whole frames only, one frame being a sample of every channel.
    qint64 frames = 0;
    PelWavInfoFields info;
    QStringList warnings;

    explicit Facts(const PelWavFile& file)
        : fmt(file.header()->fmt())
    {
        // The smaller of the size the file gives and the bytes really there: 1000 stated with 600
        // left gives 600. Lengths built on it are therefore not stretched by a header that
        // promises too much.
        held = qMax<qint64>(0, qMin(file.dataBytes(), file.sizeAtOpen() - file.dataOffset()));
        // The division drops a frame cut short: 4802 bytes in blocks of 4 are 1200 frames. A block
        // size of 0 gives 0 frames instead of a division by zero.
        frames = fmt->blockAlign() ? held / fmt->blockAlign() : 0;
        // The order tells the two kinds of PCM apart: compCode() is 1 only for the plain kind, so
        // a formatCode() of 1 reached in the second test belongs to an extensible header.
        if (fmt->compCode() == 1)
            format = QStringLiteral("PCM");
        else if (file.formatCode() == 1)
            format = QStringLiteral("PCM (extensible)");
        else
            format = QStringLiteral("code %1").arg(file.formatCode());
        if (file.isRf64())
            format += QStringLiteral(" in RF64");
        const QByteArray& payload = file.infoPayload();
        info = PelWavInfoFields::parse(reinterpret_cast<const uint8_t*>(payload.constData()), size_t(payload.size()));
        // The "::" is needed because the member of the same name hides the function here.
        warnings = ::warnings(file);
    }

    // A device logged alone is named by its channel; an array or a merge
    // by its host, with a line per channel.
    bool hostNamed() const { return info.hasHost && !info.host.name.empty(); }
    // The device that stands for the whole file: the named host, else the first device, else null,
    // which callers must check. The pointer leads into info and is good only as long as this
    // Facts.
    const PelWavInfoFields::Device* device() const
    {
        return hostNamed() ? &info.host : info.devices.empty() ? nullptr : &info.devices.front();
    }
};

// The text of one file, built as UTF-8 and handed to the stream whole: as
// a few dozen QString pieces it cost as much as reading the file.
class Text
{
public:
    std::string s;

    Text& operator<<(const char* t)
    {
        s += t;
        return *this;
    }
    Text& operator<<(const std::string& t)
    {
        s += t;
        return *this;
    }
    Text& operator<<(const QString& t)
    {
        // toStdString() gives UTF-8, the encoding printFile() reads the finished text back in.
        s += t.toStdString();
        return *this;
    }
    // Limited to integers so that pointers and strings keep to the overloads above. A plain char
    // would come out as its number, not as a letter.
    template <typename T, typename = std::enable_if_t<std::is_integral<T>::value>>
    Text& operator<<(T v)
    {
        // The longest 64-bit number, -9223372036854775808, takes 20 characters, so to_chars() has
        // room and its error code needs no look.
        char b[24];
        s.append(b, std::to_chars(b, b + sizeof b, v).ptr);
        return *this;
    }
    // Peer text by the one rule; absent as such.
    Text& shown(const std::string& t) { return *this << (t.empty() ? kAbsentText : PelPeerText::shown(t)); }
    // Both parts are printed even when absent, so a device with neither reads "unnamed device #?".
    Text& device(const PelWavInfoFields::Device& d)
    {
        *this << (d.name.empty() ? std::string("unnamed device") : PelPeerText::shown(d.name)) << " #";
        return *this << (d.serial.empty() ? std::string("?") : PelPeerText::shown(d.serial));
    }
    // One value per channel, as recorded; a channel without one says so.
    Text& perChannel(const std::vector<std::string>& values, const char* unit)
    {
        // Decides between one phrase for the whole line and a list. Two channels with only the
        // first recorded as 21.5 give "21.5, ? deg C"; with both empty, or no values, the line
        // says "not recorded" and carries no unit.
        bool any = false;
        for (const std::string& v : values)
            any = any || !v.empty();
        if (!any)
            return *this << kAbsentText;
        for (size_t k = 0; k < values.size(); ++k)
            *this << (k ? ", " : "") << (values[k].empty() ? std::string("?") : PelPeerText::shown(values[k]));
        return *this << " " << unit;
    }

    static const std::string kAbsentText;
};

const std::string Text::kAbsentText = "not recorded";

// Collects the facts once, builds the block in a Text and writes it in one piece. The labels are
// padded so that values start after 15 characters; a new label has to keep to that width.
void printFile(QTextStream& out, const QString& name, const PelWavFile& file)
{
    const Facts f(file);
    const PelWavFmtData* fmt = f.fmt;
    const quint32 bytesPerSec = fmt->bytesPerSec();
    // Whole seconds for the clock-style length, with 0 for a byte rate of 0. At 96000 bytes/s,
    // 240000 bytes give 2 s here, while the exact figure below, from 120000 frames at 48000 Hz, is
    // 2.500.
    const qint64 seconds = bytesPerSec ? f.held / bytesPerSec : 0;
    Text t;
    t.s.reserve(1024);
    t << PelQtPeerText::shown(name) << "\n";
    t << "  format:      " << f.format << ", " << fmt->numChannels()
      << (fmt->numChannels() == 1 ? " channel, " : " channels, ") << fmt->sampleRate() << " Hz, " << fmt->bitsPerSamp()
      << " bit, " << bytesPerSec << " bytes/s, block " << fmt->blockAlign() << "\n";
    // Seconds to the millisecond, from whole frames: 48 frames at 48 kHz
    // are 0.001 s, not 0 s.
    const QString exact =
        fmt->sampleRate() ? QString::number(double(f.frames) / fmt->sampleRate(), 'f', 3) : QStringLiteral("?");
    t << "  length:      " << exact << " s (" << secondsToLenStr(int(seconds)) << "), " << f.frames
      << (f.frames == 1 ? " frame, " : " frames, ") << f.held << " bytes of samples\n";
    t << "  chunks:      ";
    for (int i = 0; i < file.chunks().size(); ++i) {
        const PelWavFile::Chunk& c = file.chunks()[i];
        // The size is the one the chunk declares, which may be more than the file holds; the
        // warnings further down tell of that.
        t << (i ? ", " : "") << PelPeerText::ascii(c.code.constData(), size_t(c.code.size())) << " " << c.size;
    }
    t << "\n";

    const PelWavInfoFields& info = f.info;
    // Without INFO one line replaces the whole group, rather than a dozen lines each saying "not
    // recorded".
    if (info.layout == PelWavInfoFields::LayoutNone) {
        t << "  info:        " << Text::kAbsentText << "\n";
    } else {
        t << "  device:      ";
        if (f.device())
            t.device(*f.device());
        else
            t << Text::kAbsentText;
        t << "\n";
        // A lone device without a named host is already the one on the device line, so a channel
        // line would only repeat it.
        if (f.hostNamed() || info.devices.size() > 1) {
            for (size_t k = 0; k < info.devices.size(); ++k) {
                const std::string label = "  channel " + std::to_string(k + 1) + ":";
                // "  channel 1:" has 12 characters and gets 3 blanks. The comparison guards the
                // unsigned subtraction, which would wrap to a huge count for a label longer than
                // 15.
                t << label << std::string(label.size() < 15 ? 15 - label.size() : 0, ' ');
                t.device(info.devices[k]) << "\n";
            }
        }
        if (!info.product.empty())
            t << "  model:       " << PelPeerText::shown(info.product) << "\n";
        t << "  created:     ";
        t.shown(info.created);
        if (info.hasTimestamp)
            t << " (" << info.timestamp << ")";
        t << "\n";
        t << "  creator:     ";
        t.shown(info.creator) << "\n";
        t << "  name:        ";
        t.shown(info.name) << "\n";
        t << "  peak volts:  ";
        t.shown(info.voltsPk) << "\n";
        t << "  sensitivity: ";
        t.perChannel(info.sensitivities, "dB re 1 V/uPa") << "\n";
        t << "  humidity:    ";
        t.perChannel(info.humidities, "%RH") << "\n";
        t << "  temperature: ";
        t.perChannel(info.temperatures, "deg C") << "\n";
        t << "  max count:   ";
        t.shown(info.maxCount) << "\n";
        t << "  sequence:    ";
        t.shown(info.seqNum) << "\n";
    }
    for (const QString& w : f.warnings)
        t << "  warning:     " << w << "\n";
    out << QString::fromUtf8(t.s.data(), int(t.s.size()));
}

// INFO text as recorded, for a script: absent is null.
QJsonValue recorded(const std::string& s)
{
    // Null lets a script tell a missing field from recorded text; the text output says "not
    // recorded" or "?" in its place. The text goes in unshortened and without the shown()
    // treatment.
    return s.empty() ? QJsonValue() : QJsonValue(QString::fromStdString(s));
}

QJsonArray perChannelJson(const std::vector<std::string>& values)
{
    // Keeps a place for every channel, so that index 0 stays the first channel even when some
    // values are null.
    QJsonArray a;
    for (const std::string& v : values)
        a.append(recorded(v));
    return a;
}

QJsonValue deviceJson(const PelWavInfoFields::Device* d)
{
    if (!d)
        return QJsonValue();
    return QJsonObject {{"name", recorded(d->name)}, {"serial", recorded(d->serial)}};
}

// The same facts as the text, under the names of its lines; numbers of the
// format as numbers, INFO fields as the text they are.
QJsonObject fileJson(const QString& name, const PelWavFile& file)
{
    // Built from the same Facts as the text, so lengths, device choice and warnings agree between
    // the two outputs.
    const Facts f(file);
    const PelWavFmtData* fmt = f.fmt;
    QJsonObject o;
    o.insert("file", name);
    o.insert("format", f.format);
    o.insert("format_code", int(file.formatCode()));
    o.insert("rf64", file.isRf64());
    o.insert("channels", int(fmt->numChannels()));
    o.insert("sample_rate", double(fmt->sampleRate()));
    o.insert("bits", int(fmt->bitsPerSamp()));
    // A double holds every 32-bit unsigned value exactly, where an int would turn a rate above
    // 2147483647 negative.
    o.insert("bytes_per_second", double(fmt->bytesPerSec()));
    o.insert("block_align", int(fmt->blockAlign()));
    o.insert("frames", double(f.frames));
    // Not rounded to milliseconds as in the text; a sample rate of 0 gives null, where the text
    // has "?".
    o.insert("seconds", fmt->sampleRate() ? QJsonValue(double(f.frames) / fmt->sampleRate()) : QJsonValue());
    o.insert("sample_bytes", double(f.held));
    QJsonArray chunks;
    for (const PelWavFile::Chunk& c : file.chunks())
        chunks.append(QJsonObject {
            {"code", PelQtPeerText::ascii(c.code)}, {"size", double(c.size)}, {"offset", double(c.offset)}});
    o.insert("chunks", chunks);
    const PelWavInfoFields& info = f.info;
    if (info.layout == PelWavInfoFields::LayoutNone) {
        // The key is written even without INFO, so a script can test it for null instead of
        // looking for it.
        o.insert("info", QJsonValue());
    } else {
        QJsonArray channels;
        // Lists a lone device too, unlike the text, so a script finds the channels in one place
        // for every layout.
        for (const PelWavInfoFields::Device& d : info.devices)
            channels.append(deviceJson(&d));
        o.insert("info",
            QJsonObject {{"layout", info.layout == PelWavInfoFields::LayoutSystem ? "system" : "recorder"},
                {"device", deviceJson(f.device())}, {"channels", channels}, {"model", recorded(info.product)},
                {"created", recorded(info.created)},
                {"timestamp", info.hasTimestamp ? QJsonValue(double(info.timestamp)) : QJsonValue()},
                {"creator", recorded(info.creator)}, {"name", recorded(info.name)},
                {"peak_volts", recorded(info.voltsPk)}, {"sensitivities", perChannelJson(info.sensitivities)},
                {"humidities", perChannelJson(info.humidities)}, {"temperatures", perChannelJson(info.temperatures)},
                {"max_count", recorded(info.maxCount)}, {"sequence", recorded(info.seqNum)}});
    }
    o.insert("warnings", QJsonArray::fromStringList(f.warnings));
    return o;
}

int runWavinfo(CtlContext& ctx)
{
    // Taken out before the count, so the option may stand anywhere and "wavinfo --json" without a
    // file is still a usage error. A file of that very name has to be given as ./--json.
    const bool json = ctx.args.removeAll(QStringLiteral("--json")) > 0;
    if (!ctlArgCount(ctx, "wavinfo", kUsage, 1, -1))
        return CTL_USAGE;
    // One failed file sets this to CTL_FILE and later good files do not set it back; the loop
    // still goes through all the names.
    int status = CTL_OK;
    for (const QString& name : qAsConst(ctx.args)) {
        // Preset for the empty name, which never reaches readHeader() and so gets no reason from
        // it.
        QString why = QStringLiteral("an empty file name");
        std::unique_ptr<PelWavFile> file(name.isEmpty() ? nullptr : PelWavFile::readHeader(name, &why));
        if (!file) {
            // A script reading the lines learns of every file given; what
            // came before is shown first.
            if (json)
                CtlJson::writeLine(*ctx.out, QJsonObject {{"file", name}, {"error", why}});
            ctx.out->flush();
            if (name.isEmpty())
                *ctx.err << "vantorctl: wavinfo: " << why << Qt::endl;
            else
                *ctx.err << "vantorctl: " << PelQtPeerText::shown(name) << ": " << why << Qt::endl;
            status = CTL_FILE;
            continue;
        }
        // Written out when the buffer fills, not after every file: a
        // thousand files are then a few writes.
        if (json)
            CtlJson::writeLine(*ctx.out, fileJson(name, *file));
        else
            printFile(*ctx.out, name, *file);
    }
    return status;
}

} // namespace

VANTORCTL_COMMAND(wavinfo, kUsage,
    "print the format, length and INFO fields of WAV recordings (with --json one JSON object a file)", runWavinfo);
