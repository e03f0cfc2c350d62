#include "ctlftp.h"

#include "ctlwavrun.h"
#include "nevftpfilefinder.h"

#include <QEventLoop>

#include <memory>
#include <vector>

namespace CtlFtp {

bool findRecordings(CtlContext& ctx, const QStringList& addresses, quint16 port,
                    const QDateTime& from, const QDateTime& to, QList<Listing>* out)
{
    // One finder per recorder, so that every file keeps its recorder and
    // every failure its address.
    std::vector<std::unique_ptr<NevFtpFileFinder>> finders;
    QEventLoop loop;
    int open = addresses.size();
    std::vector<char> ended(size_t(addresses.size()), 0);
    out->clear();
    for (int i = 0; i < addresses.size(); ++i) {
        out->append({addresses[i], {}, {}});
        finders.emplace_back(new NevFtpFileFinder);
        NevFtpFileFinder* f = finders.back().get();
        f->setPort(port);
        f->setCollectTimeout(ctx.timeoutMs);
        auto end = [&ended, &open, &loop, i] {
            if (ended[size_t(i)])
                return;
            ended[size_t(i)] = 1;
            if (--open == 0)
                loop.quit();
        };
        QObject::connect(f, &NevFtpFileFinder::listFailed, [out, i](QString, QString text) {
            (*out)[i].error = text;
        });
        QObject::connect(f, &NevFtpFileFinder::filesFound, [out, i, end](QList<QUrlInfo>& files) {
            (*out)[i].files = files;
            end();
        });
        QObject::connect(f, &NevFtpFileFinder::timeout, [out, i, end, &ctx] {
            if ((*out)[i].error.isEmpty())
                (*out)[i].error = QStringLiteral("no answer within %1 ms").arg(ctx.timeoutMs);
            end();
        });
        QStringList one{addresses[i]};
        f->findFilesInTimeRange(one, from, to);
    }
    bool interrupted = false;
    CtlInterrupt interrupt([&] {
        interrupted = true;
        loop.quit();
    });
    if (open > 0)
        loop.exec();
    return !interrupted;
}

QString oneLine(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String(":\n"), QLatin1String(": "));
    t.replace(QLatin1Char('\n'), QLatin1String(": "));
    return t;
}

QString bytesText(qint64 bytes)
{
    if (bytes >= 1000 * 1000 * 1000)
        return QString::number(bytes / 1e9, 'f', 2) + QStringLiteral(" GB");
    if (bytes >= 1000 * 1000)
        return QString::number(bytes / 1e6, 'f', 1) + QStringLiteral(" MB");
    if (bytes >= 1000)
        return QString::number(bytes / 1e3, 'f', 0) + QStringLiteral(" kB");
    return QString::number(bytes) + QStringLiteral(" B");
}

int exitCodeFor(const QString& failure)
{
    if (failure.startsWith(QLatin1String("Cannot open")) || failure.startsWith(QLatin1String("Writing")))
        return CTL_FILE;
    if (failure.startsWith(QLatin1String("Connection")) || failure.startsWith(QLatin1String("Connecting"))
        || failure.startsWith(QLatin1String("Host")) || failure.contains(QLatin1String("did not answer"))
        || failure.startsWith(QLatin1String("no answer"))
        || failure.contains(QLatin1String("data connection")))
        return CTL_UNREACHABLE;
    return CTL_REFUSED;
}

} // namespace CtlFtp
