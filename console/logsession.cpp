// SPDX-License-Identifier: MIT
#include "logsession.h"

LogSession::LogSession(NevStreamController& stream, const Options& options, QObject* parent)
    : QObject(parent)
    , m_logger(stream, options)
{
    using L = PelLongHaulLogger;
    const QString address = options.address;
    auto nextTry = [this](int retryMs) { setStatus(tr("No stream; next try in %1 s").arg(retryMs / 1000)); };
    connect(&m_logger, &L::connecting, this, [this, address](bool again) {
        setStatus(again ? tr("Connecting again...") : tr("Connecting to %1...").arg(address));
    });
    connect(&m_logger, &L::streamStatus, this, &LogSession::setStatus);
    connect(&m_logger, &L::fileStatus, this, &LogSession::setStatus);
    connect(&m_logger, &L::unreachable, this, [this, address](const QString& error) {
        emit problem(tr("Cannot reach the stream of %1: %2").arg(address, error));
    });
    connect(&m_logger, &L::streamLost, this, [this, nextTry](L::Cause cause, const QString& error, int retryMs) {
        QString line = cause == L::Cause::Silent
            ? tr("No data for %1.").arg(L::secondsText(m_logger.options().silenceSeconds))
            : error;
        // Without a new try the session ends here: nothing ever came.
        line += retryMs > 0 ? tr(" Connecting again in %1 s.").arg(retryMs / 1000) : tr(" No data has arrived.");
        report(line);
        if (retryMs > 0)
            nextTry(retryMs);
    });
    connect(&m_logger, &L::reconnectFailed, this, [this, nextTry](const QString& error, int retryMs) {
        report(tr("Cannot connect again: %1; next try in %2 s.").arg(error).arg(retryMs / 1000));
        nextTry(retryMs);
    });
    connect(&m_logger, &L::dataResumed, this,
        [this](double seconds) { report(tr("Data again, %1 missed.").arg(L::secondsText(seconds))); });
    connect(&m_logger, &L::writeFailed, this, [this](const QString& text, bool folderGone) {
        // A removed folder leaves nothing to say why a write failed.
        report((folderGone ? tr("The output folder %1 has gone. ").arg(m_logger.folder()) : QString()) + text);
    });
    connect(&m_logger, &L::formatRefused, this, &LogSession::report);
    connect(&m_logger, &L::fileContinued, this, [this](const QString& previous, const QString& next) {
        report(tr("%1 holds the 4 GiB a WAV file can; the samples go on in %2.").arg(previous, next));
    });
    connect(&m_logger, &L::finished, this, &LogSession::onFinished);
}

void LogSession::report(const QString& text)
{
    emit problem(PelLongHaulLogger::timeStamp() + QStringLiteral(": ") + text);
}

void LogSession::setStatus(const QString& text)
{
    // A repeated text is dropped, so listeners hear of changes only.
    if (text == m_status)
        return;
    m_status = text;
    emit statusChanged(text);
}

void LogSession::onFinished(PelLongHaulLogger::End end)
{
    using E = PelLongHaulLogger::End;
    if (end == E::NoData) {
        emit problem(tr("No data arrived from %1.").arg(m_logger.options().address));
    } else if (end == E::Refused) {
        // The recorder's own text has come as the status.
        report(tr("The recorder refused or ended the stream: %1").arg(m_status));
    }
    // The refusal above quotes m_status, so the closing status may replace it only from here on.
    const bool ok = m_logger.endedWell();
    setStatus(ok ? tr("Logging stopped.") : tr("Logging ended on a failure."));
    emit finished(ok);
}
