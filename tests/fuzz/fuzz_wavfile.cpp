// fuzz-libs: PelQtCommon PelCommon
// Whole WAV files as they come from a device or a download: the input is
// written to a file, opened as a recording, and read second by second the
// way the merger reads it.

#include "fuzzcheck.h"
#include "pelwavfile.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

void ignoreMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzSilenceStdout();
    static const QString path = [] {
        qInstallMessageHandler(ignoreMessages);
        static QTemporaryDir dir;
        return dir.path() + QStringLiteral("/REC1234_20170213_100000.wav");
    }();
    {
        QFile out(path);
        FUZZ_CHECK(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(out.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }

    std::unique_ptr<PelWavFile> file(PelWavFile::getFile(path));
    if (!file)
        return 0;
    FUZZ_CHECK(file->isOpen() && file->header()->fmt() && file->header()->info());
    // The samples begin inside the file, after the bytes the header took.
    FUZZ_CHECK(file->dataOffset() > 0 && file->dataOffset() <= qint64(size));
    const quint32 seconds = file->length();
    const quint32 bytesPerSec = file->header()->fmt()->bytesPerSec();
    for (quint32 s = 0; s <= seconds && s < 4; ++s) {
        if (!file->seekToSec(int(s)))
            break;
        const QByteArray block = file->read(qMin<qint64>(bytesPerSec, 1 << 16));
        FUZZ_CHECK(block.size() <= qMax<qint64>(0, qint64(size) - file->dataOffset()));
    }
    return 0;
}
