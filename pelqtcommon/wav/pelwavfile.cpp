// SPDX-License-Identifier: MIT
#include "pelwavfile.h"

#include "bytestream.h"
#include "circularbytebuffer.h"
#include "pelqtdiagnostics.h"
#include "pelwavheaderprocessor.h"
#include "pelwavinfodatahf.h"
#include "wavreadevent.h"

#include <QDebug>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const int readSize = 1024;
// Room for the INFO list of a merge of every channel a file can hold.
const int headerBufferSize = 64 * 1024;
// Chunks after the samples looked at, at most: a damaged file cannot keep
// us seeking.
const int trailingChunksMax = 64;

qint64 padded(quint32 size)
{
    return qint64(size) + (size & 1u);
}

// Opens the file for reading when it is a regular one, else says what it
// is in *why. One open, without blocking, so that a FIFO put at the name
// at any time before cannot hold us, and looked at through that
// descriptor, so that the file read is the one looked at; -1 when not.
// *size is the file's size.
int openRegular(const QString& fileName, PelWavFile::Links links, QString* why, qint64* size)
{
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == PelWavFile::Links::Refuse)
        flags |= O_NOFOLLOW;
    const int fd = ::open(QFile::encodeName(fileName).constData(), flags);
    if (fd < 0) {
        *why = errno == ELOOP && links == PelWavFile::Links::Refuse
            ? QStringLiteral("a symbolic link, which is not followed here")
            : QStringLiteral("no such file or it cannot be read");
        return -1;
    }
    struct stat id = {};
    const bool statted = ::fstat(fd, &id) == 0;
    if (!statted || !S_ISREG(id.st_mode)) {
        ::close(fd);
        *why = statted && S_ISDIR(id.st_mode) ? QStringLiteral("a folder, not a file")
                                              : QStringLiteral("not a regular file");
        return -1;
    }
    // Reads of a regular file block only where a lock or a network file
    // system makes them wait: they then wait as any read does, rather than
    // fail half-way through the samples.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        ::close(fd);
        *why = QStringLiteral("no such file or it cannot be read");
        return -1;
    }
    *size = qint64(id.st_size);
    return fd;
}

// What a chunk code is made of: four printable characters. Bytes that are
// not one are samples or damage, not a chunk.
bool plausibleCode(const char* c)
{
    for (int i = 0; i < 4; ++i) {
        if (c[i] < 0x20 || c[i] > 0x7E)
            return false;
    }
    return true;
}

const qint64 fourGiB = qint64(1) << 32;

// Up to n bytes at offset `at` of the descriptor, as read() counts them.
qint64 readAt(int fd, qint64 at, char* dst, qint64 n)
{
    qint64 got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, dst + got, size_t(n - got), off_t(at + got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return got ? got : qint64(r);
        got += r;
    }
    return got;
}

// Closes the descriptor unless it was handed on.
struct Descriptor
{
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
} // namespace

PelWavFile::PelWavFile(const QString& fileName)
    : QFile(fileName)
    , m_name(fileName)
{ }

PelWavFile* PelWavFile::getFile(const QString& fileName, QString* why, Links links)
{
    return load(fileName, why, links, true);
}

PelWavFile* PelWavFile::readHeader(const QString& fileName, QString* why, Links links)
{
    return load(fileName, why, links, false);
}

PelWavFile* PelWavFile::load(const QString& fileName, QString* why, Links links, bool keepOpen)
{
    QString reason;
    if (!why)
        why = &reason;
    PelWavHeaderProcessor proc;
    CircularByteBuffer ring(headerBufferSize);
    std::unique_ptr<PelWavFile> file(new PelWavFile(fileName));
    // The header is read through the descriptor itself, in the pieces asked
    // for; only a file whose samples are to be read becomes an open QFile.
    Descriptor fd {openRegular(fileName, links, why, &file->m_size)};
    if (fd.fd < 0) {
        pelCDebug(wav).noquote() << "PelWavMerger::readWavHeader: File couldn't be opened: " + fileName;
        return nullptr;
    }
    *why = QStringLiteral("not a WAV file with the header of a recording");

    qint64 fed = 0;
    char block[readSize];
    // The size as looked at on opening: asked of the file, it is a system
    // call each time.
    while (!proc.isAtEndState() && fed < file->m_size) {
        // Take no more than the ring can hold, so no byte of the header is
        // lost; a full ring that still does not satisfy the processor holds
        // a header larger than we can parse.
        const qint64 room = qint64(ring.freeSpace());
        if (room == 0)
            break;
        const qint64 n = readAt(fd.fd, fed, block, qMin<qint64>(readSize, room));
        if (n <= 0)
            break;
        ring.write(reinterpret_cast<const uint8_t*>(block), size_t(n));
        fed += n;
        WavReadEvent ev(&ring);
        do {
            proc.dispatch(&ev);
        } while (!proc.needMoreData() && !proc.isAtEndState());
    }

    if (!proc.isAtEndState())
        return nullptr;
    if (proc.headerInvalid()) {
        pelCDebug(wav).noquote() << "PelWavMerger::readWavHeader: Error parsing header for " + fileName;
        return nullptr;
    }
    std::unique_ptr<PelWavHeader> parsed(proc.takeHeader());
    file->m_header.setFmt(parsed->releaseFmt());
    file->m_header.setInfo(parsed->releaseInfo());
    file->m_header.setDataSize(parsed->dataSize());
    file->m_dataOffset = fed - qint64(ring.count);
    file->m_rf64 = proc.isRf64();
    file->m_declaredData = qint64(proc.dataSize64());
    // The sizes of a RIFF file that grew past 4 GiB wrap: what the data
    // chunk declares is then short of what follows it by whole 4 GiB.
    const qint64 held = file->m_size - file->m_dataOffset;
    if (!file->m_rf64 && !file->dataSizeOpen() && held >= fourGiB && held % fourGiB == file->m_declaredData % fourGiB)
        file->m_wrapped = true;
    file->m_formatCode = proc.formatCode();
    file->m_infoPayload =
        QByteArray(reinterpret_cast<const char*>(proc.infoPayload().data()), int(proc.infoPayload().size()));
    qint64 at = 12;
    for (const PelWavHeaderProcessor::Chunk& c : proc.chunks()) {
        file->m_chunks.append({QByteArray::fromStdString(c.code), c.size, at});
        at += 8 + padded(c.size);
    }
    file->readTrailingChunks(fd.fd);
    if (!keepOpen)
        return file.release();
    // Unbuffered: samples are read in large blocks anyway.
    if (!file->open(fd.fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        *why = QStringLiteral("no such file or it cannot be read");
        return nullptr;
    }
    fd.fd = -1;
    file->seek(file->m_dataOffset);
    return file.release();
}

void PelWavFile::readTrailingChunks(int fd)
{
    if (dataSizeOpen() || m_wrapped)
        return; // the samples reach to the end
    qint64 at = m_dataOffset + dataBytes() + (dataBytes() & 1);
    for (int n = 0; n < trailingChunksMax && at + 8 <= m_size; ++n) {
        char head[8];
        if (readAt(fd, at, head, 8) != 8)
            return;
        if (!plausibleCode(head))
            return;
        quint32 chunkSize = 0;
        std::memcpy(&chunkSize, head + 4, 4);
        const QByteArray code = QByteArray(head, 4);
        m_chunks.append({code, chunkSize, at});
        const qint64 body = at + 8;
        if (body + qint64(chunkSize) > m_size)
            return; // runs past the end of the file
        if (code == "LIST" && m_infoPayload.isEmpty() && chunkSize >= 4 && chunkSize <= quint32(headerBufferSize)) {
            QByteArray payload(int(chunkSize), Qt::Uninitialized);
            if (readAt(fd, body, payload.data(), chunkSize) == qint64(chunkSize) && payload.startsWith("INFO")) {
                ByteStream stream(reinterpret_cast<const uint8_t*>(payload.constData()), size_t(payload.size()));
                m_header.setInfo(PelWavInfoDataHF::deserialize(&stream));
                m_infoPayload = payload;
            }
        }
        at = body + padded(chunkSize);
    }
}

qint64 PelWavFile::dataBytes() const
{
    if (dataSizeOpen() || m_wrapped)
        return qMax<qint64>(0, m_size - m_dataOffset);
    return m_declaredData;
}

qint64 PelWavFile::readSamples(char* dst, qint64 maxBytes)
{
    const qint64 left = m_dataOffset + dataBytes() - pos();
    if (left <= 0)
        return 0;
    return read(dst, qMin(maxBytes, left));
}

bool PelWavFile::atDataEnd() const
{
    return atEnd() || pos() >= m_dataOffset + dataBytes();
}

quint32 PelWavFile::length() const
{
    const qint64 dataSize = dataBytes();
    const quint32 bytesPerSec = m_header.fmt() ? m_header.fmt()->bytesPerSec() : 0;
    pelCDebug(wav).nospace() << "Data size: " << dataSize << "  Bytes per sec: " << bytesPerSec;
    return bytesPerSec == 0 ? 0 : quint32(qMin<qint64>(dataSize / bytesPerSec, UINT32_MAX));
}

bool PelWavFile::seekToSec(int seconds)
{
    const quint32 bytesPerSec = m_header.fmt() ? m_header.fmt()->bytesPerSec() : 0;
    // Counted from where the samples begin, which the header told us: for a
    // complete recording the same as counting back from the end of the
    // file, and still right when the file is cut short or has a chunk after
    // its samples.
    return seek(m_dataOffset + qint64(seconds) * bytesPerSec);
}
