// SPDX-License-Identifier: MIT
#include "pywav.h"

#include "pyexception.h"
#include "pysamplebuffer.h"

#include "pelwavfile.h"
#include "pelwavinfofields.h"
#include "pelwavmerger.h"

#include <QFileInfo>

#include <memory>
#include <vector>

namespace py = pybind11;

namespace {

// Reads a WAV file in one go into a dict for a script. pyReadWav() checks the format first, then
// copies the samples chunk by chunk into a PySampleBuffer, and last parses the INFO payload, which
// infoDict() turns into a nested dict with the help of the small functions before it. Refusals are
// raised through pyRaise with the file's name in front. Blank text fields are left out of the INFO
// dict, while an unknown start is given as None.
py::str text(const std::string& s)
{
    // Bytes that are not UTF-8 become U+FFFD instead of raising; reinterpret_steal takes over the
    // new reference the call returns.
    return py::reinterpret_steal<py::str>(PyUnicode_DecodeUTF8(s.data(), py::ssize_t(s.size()), "replace"));
}

void putText(py::dict& d, const char* key, const std::string& value)
{
    if (!value.empty())
        d[key] = text(value);
}

// A blank value becomes None so that the others keep their position: "" and "-170" give [None,
// "-170"]. When every value is blank the key is left out.
void putList(py::dict& d, const char* key, const std::vector<std::string>& values)
{
    bool any = false;
    py::list list;
    for (const std::string& v : values) {
        any = any || !v.empty();
        list.append(v.empty() ? py::object(py::none()) : py::object(text(v)));
    }
    if (any)
        d[key] = list;
}

py::dict device(const PelWavInfoFields::Device& d)
{
    py::dict o;
    o["name"] = text(d.name);
    bool ok = false;
    const qlonglong serial = QString::fromStdString(d.serial).toLongLong(&ok);
    o["serial"] = ok ? py::object(py::int_(serial)) : py::object(py::none());
    return o;
}

// The fields the file holds, by name; none of the reader's defaults.
py::dict infoDict(const PelWavInfoFields& info)
{
    py::dict d;
    if (info.layout == PelWavInfoFields::LayoutNone)
        return d;
    putText(d, "creator", info.creator);
    putText(d, "created", info.created);
    putText(d, "name", info.name);
    putText(d, "product", info.product);
    if (info.hasHost)
        d["host"] = device(info.host);
    if (!info.devices.empty()) {
        py::list devices;
        for (const auto& dev : info.devices)
            devices.append(device(dev));
        d["devices"] = devices;
    }
    putText(d, "volts_peak", info.voltsPk);
    putList(d, "sensitivities", info.sensitivities);
    putList(d, "humidities", info.humidities);
    putList(d, "temperatures", info.temperatures);
    putText(d, "max_count", info.maxCount);
    putText(d, "sequence", info.seqNum);
    return d;
}

} // namespace

py::dict pyReadWav(const std::string& path)
{
    const QString name = QString::fromStdString(path);
    QString why;
    std::unique_ptr<PelWavFile> file(PelWavFile::getFile(name, &why));
    if (!file)
        pyRaise(PyErrorKind::File, name + QStringLiteral(": ") + why);
    const PelWavFmtData* fmt = file->header()->fmt();
    if (file->formatCode() != 1)
        pyRaise(PyErrorKind::File,
            QStringLiteral("%1: the samples are not PCM (format code %2)").arg(name).arg(file->formatCode()));
    PySampleBuffer samples;
    // The read loop cuts the data by bytesPerFrame(), so the file's block size must agree: 2
    // channels of 24 bits need blocks of 6 bytes, and blocks of 8 are refused.
    if (fmt->blockAlign() != fmt->numChannels() * (fmt->bitsPerSamp() / 8) ||
        !samples.setFormat(fmt->numChannels(), fmt->bitsPerSamp(), &why))
        pyRaise(PyErrorKind::File,
            QStringLiteral("%1: %2 channel(s) of %3 bits in blocks of %4 bytes cannot be read")
                .arg(name)
                .arg(fmt->numChannels())
                .arg(fmt->bitsPerSamp())
                .arg(fmt->blockAlign()));

    const size_t frameBytes = samples.bytesPerFrame();
    std::vector<char> chunk(frameBytes * 65536);
    size_t pending = 0;
    if (!file->seek(file->dataOffset()))
        pyRaise(PyErrorKind::File, name + QStringLiteral(": ") + file->errorString());
    {
        // No Python object is touched in this scope; take() and the error check come after it,
        // with the GIL held again.
        py::gil_scoped_release released;
        for (;;) {
            const qint64 n = file->readSamples(chunk.data() + pending, qint64(chunk.size() - pending));
            if (n <= 0)
                break;
            pending += size_t(n);
            const size_t frames = pending / frameBytes;
            samples.append(reinterpret_cast<const uint8_t*>(chunk.data()), frames, false);
            // A read may end inside a frame. With 3-byte frames 1000 bytes give 333 frames, and
            // the one byte left moves to the front for the next read to follow on.
            const size_t used = frames * frameBytes;
            std::copy(chunk.begin() + std::ptrdiff_t(used), chunk.begin() + std::ptrdiff_t(pending), chunk.begin());
            pending -= used;
        }
    }
    // The loop stops on the end of the data and on a read error alike; error() tells them apart.
    if (file->error() != QFileDevice::NoError)
        pyRaise(PyErrorKind::File, name + QStringLiteral(": ") + file->errorString());

    py::dict d;
    d["rate"] = fmt->sampleRate();
    d["samples"] = samples.take();
    const QByteArray& payload = file->infoPayload();
    const PelWavInfoFields info =
        PelWavInfoFields::parse(reinterpret_cast<const uint8_t*>(payload.constData()), size_t(payload.size()));
    d["info"] = infoDict(info);
    if (info.hasTimestamp) {
        d["start"] = info.timestamp;
    } else {
        // completeBaseName() cuts at the last dot only, so dots inside the name stay for the
        // parser.
        const QDateTime fromName = PelWavMerger::datetimeFromFname(QFileInfo(name).completeBaseName());
        d["start"] = fromName.isValid() ? py::object(py::int_(fromName.toSecsSinceEpoch())) : py::object(py::none());
    }
    return d;
}
