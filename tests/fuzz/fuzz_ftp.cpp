// fuzz-libs: PelQtCommon PelCommon
// What an FTP server sends: the same bytes go, in pieces whose size the
// first byte chooses, to the reply parser of the control connection and to
// the listing parser of a data connection, and every entry listed goes
// through the file finder's reading of recording names.

#include "fuzzcheck.h"
#include "nevftpfilefinder.h"
#include "pelftplistparser.h"
#include "pelftpreplyparser.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

void ignoreMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

size_t sink;

void checkReply(const PelFtpReply& reply)
{
    FUZZ_CHECK(reply.code >= 0 && reply.code <= 999);
    FUZZ_CHECK(!reply.lines.isEmpty() && reply.lines.size() <= PelFtpReplyParser::MaxReplyLines + 1);
    sink += size_t(reply.text().size()) + reply.isPositive() + reply.isComplete() + reply.isPreliminary();
}

void checkEntry(const QUrlInfo& entry)
{
    FUZZ_CHECK(!entry.name().isEmpty() && !entry.name().contains(QLatin1Char('\n')));
    FUZZ_CHECK(entry.size() >= 0 && entry.lastModified().isValid());
    QString serial;
    const QDateTime stamp = NevFtpFileFinder::timeStampOf(entry.name(), &serial);
    sink += size_t(serial.size()) + stamp.isValid();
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
    const size_t piece = 1 + data[0] * 4u;
    const char* bytes = reinterpret_cast<const char*>(data) + 1;
    const size_t length = size - 1;

    PelFtpReplyParser replies;
    PelFtpListParser listing(QDateTime(QDate(2017, 2, 13), QTime(10, 0), Qt::UTC));
    QList<QUrlInfo> entries;
    for (size_t pos = 0; pos < length;) {
        const size_t n = std::min(piece, length - pos);
        replies.feed(bytes + pos, qint64(n));
        // Held back bytes are bounded whatever the server sends.
        FUZZ_CHECK(replies.bufferedBytes() <= PelFtpReplyParser::MaxLineLength + PelFtpReplyParser::MaxReplyBytes);
        while (replies.hasReply())
            checkReply(replies.takeReply());
        listing.feed(QByteArray::fromRawData(bytes + pos, int(n)), &entries);
        pos += n;
    }
    listing.finish(&entries);
    for (const QUrlInfo& entry : qAsConst(entries))
        checkEntry(entry);
    return 0;
}
