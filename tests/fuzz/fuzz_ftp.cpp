// SPDX-License-Identifier: MIT
// fuzz-libs: PelQtCommon PelCommon
// What an FTP server sends: the same bytes go, in pieces whose size the
// first byte chooses, to the reply parser of the control connection and to
// the listing parser of a data connection, and every entry listed goes
// through the file finder's reading of recording names. How the bytes were
// cut must not change what is read: in one piece they give the same.

#include "fuzzcheck.h"
#include "nevftpfilefinder.h"
#include "pelftplistparser.h"
#include "pelftpreplyparser.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

void ignoreMessages(QtMsgType, const QMessageLogContext&, const QString&)
{ }

void checkReply(const PelFtpReply& reply, QStringList* out)
{
    FUZZ_CHECK(reply.code >= 0 && reply.code <= 999);
    FUZZ_CHECK(!reply.lines.isEmpty() && reply.lines.size() <= PelFtpReplyParser::MaxReplyLines + 1);
    *out << QString::number(reply.code) + QLatin1Char(reply.isPositive() ? '+' : '-') + reply.text();
}

void checkEntry(const QUrlInfo& entry, QStringList* out)
{
    FUZZ_CHECK(!entry.name().isEmpty() && !entry.name().contains(QLatin1Char('\n')));
    FUZZ_CHECK(entry.size() >= 0 && entry.lastModified().isValid());
    QString serial;
    const QDateTime stamp = NevFtpFileFinder::timeStampOf(entry.name(), &serial);
    *out << entry.name() + QLatin1Char('/') + QString::number(entry.size()) + QLatin1Char('/') +
            QString::number(entry.permissions()) + QLatin1Char('/') + entry.lastModified().toString(Qt::ISODate) +
            QLatin1Char('/') + serial + stamp.toString(Qt::ISODate);
}

QStringList read(const char* bytes, size_t length, size_t piece)
{
    PelFtpReplyParser replies;
    PelFtpListParser listing(QDateTime(QDate(2017, 2, 13), QTime(10, 0), Qt::UTC));
    QList<QUrlInfo> entries;
    QStringList out;
    for (size_t pos = 0; pos < length;) {
        const size_t n = std::min(piece, length - pos);
        replies.feed(bytes + pos, qint64(n));
        // Held back bytes are bounded whatever the server sends.
        FUZZ_CHECK(replies.bufferedBytes() <= PelFtpReplyParser::MaxLineLength + PelFtpReplyParser::MaxReplyBytes);
        while (replies.hasReply())
            checkReply(replies.takeReply(), &out);
        listing.feed(QByteArray::fromRawData(bytes + pos, int(n)), &entries);
        pos += n;
    }
    out << replies.errorString();
    listing.finish(&entries);
    for (const QUrlInfo& entry : qAsConst(entries))
        checkEntry(entry, &out);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        qInstallMessageHandler(ignoreMessages);
        return true;
    }();
    (void)quiet;
    if (size == 0)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data) + 1;
    const size_t piece = 1 + data[0] * 4u;
    const QStringList pieces = read(bytes, size - 1, piece);
    // Pieces as large as the whole are the whole: nothing to compare.
    if (piece < size - 1)
        FUZZ_CHECK(pieces == read(bytes, size - 1, size));
    return 0;
}
