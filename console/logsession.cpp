#include "logsession.h"

namespace {

PelLongHaulLogger::Options loggerOptions(const LogSession::Options& options)
{
    PelLongHaulLogger::Options o;
    o.address = options.address;
    o.outDir = options.outDir;
    o.length = options.length;
    o.prefix = options.prefix;
    o.silenceSeconds = options.silenceSeconds;
    return o;
}

} // namespace

LogSession::LogSession(NevStreamController& stream, const Options& options, QObject* parent)
    : QObject(parent)
    , m_logger(stream, loggerOptions(options))
{
    using L = PelLongHaulLogger;
    connect(&m_logger, &L::connecting, this, [this](bool again) {
        setStatus(again ? tr("Connecting again...") : tr("Connecting to %1...").arg(m_logger.options().address));
    });
    connect(&m_logger, &L::streamStatus, this, &LogSession::setStatus);
    connect(&m_logger, &L::fileStatus, this, &LogSession::setStatus);
    connect(&m_logger, &L::unreachable, this, [this](const QString& error) {
        emit problem(tr("Cannot reach the stream of %1: %2").arg(m_logger.options().address, error));
    });
    connect(&m_logger, &L::streamLost, this, &LogSession::onLost);
    connect(&m_logger, &L::reconnectFailed, this, [this](const QString& error, int retryMs) {
        emit problem(stamp() + tr("Cannot connect again: %1; next try in %2 s.").arg(error).arg(retryMs / 1000));
        waitingFor(retryMs);
    });
    connect(&m_logger, &L::dataResumed, this, [this](double seconds) {
        emit problem(stamp() + tr("Data again, %1 missed.").arg(L::secondsText(seconds)));
    });
    connect(&m_logger, &L::writeFailed, this, [this](const QString& text, bool folderGone) {
        // A removed folder leaves nothing to say why a write failed.
        emit problem(stamp() + (folderGone ? tr("The output folder %1 has gone. ").arg(m_logger.folder()) : QString())
                     + text);
    });
    connect(&m_logger, &L::finished, this, &LogSession::onFinished);
}

QString LogSession::stamp() const
{
    return PelLongHaulLogger::timeStamp() + QStringLiteral(": ");
}

void LogSession::setStatus(const QString& text)
{
    if (text == m_status)
        return;
    m_status = text;
    emit statusChanged(text);
}

void LogSession::waitingFor(int retryMs)
{
    setStatus(tr("No stream; next try in %1 s").arg(retryMs / 1000));
}

void LogSession::onLost(PelLongHaulLogger::Cause cause, const QString& error, int retryMs)
{
    QString line = stamp()
        + (cause == PelLongHaulLogger::Cause::Silent
               ? tr("No data for %1.").arg(PelLongHaulLogger::secondsText(m_logger.options().silenceSeconds))
               : error);
    // Without a new try the session ends here: nothing ever came.
    line += retryMs > 0 ? tr(" Connecting again in %1 s.").arg(retryMs / 1000) : tr(" No data has arrived.");
    emit problem(line);
    if (retryMs > 0)
        waitingFor(retryMs);
}

void LogSession::onFinished(PelLongHaulLogger::End end)
{
    using E = PelLongHaulLogger::End;
    if (end == E::NoData) {
        emit problem(tr("No data arrived from %1.").arg(m_logger.options().address));
    } else if (end == E::Refused) {
        // The recorder's own text has come as the status.
        emit problem(stamp() + tr("The recorder refused or ended the stream: %1").arg(m_status));
    }
    const bool ok = m_logger.endedWell();
    setStatus(ok ? tr("Logging stopped.") : tr("Logging ended on a failure."));
    emit finished(ok);
}
