// SPDX-License-Identifier: MIT
#include "ctllogrecorder.h"

#include "ctlcommand.h"

#include <QFileInfo>

namespace {

// Runs one recorder's long-haul logger and turns its signals into status text, lines for standard
// output and standard error, and an exit code. The constructor sets up the controller and makes
// all connections; start() then begins the run, and what follows arrives through the logger's
// signals. Short-lived states go through setStatus, while failures and gaps go out as problem
// lines, most with address and time in front. Once finished() is emitted, exitCode() translates
// the way the logger ended.
PelLongHaulLogger::Options loggerOptions(const QString& address, PelLongHaulLogger::Options options)
{
    // The parameter is a copy holding only the logger's part of the recorder's options, so the
    // caller's address stays as it was. The connect time-out is lost in that copy and reaches the
    // controller separately in the constructor.
    options.address = address;
    return options;
}

} // namespace

// The logger is built on m_controller, so the controller must stay declared before it in the
// class: members are built in that order and destroyed in reverse.
CtlLogRecorder::CtlLogRecorder(const QString& address, const Options& options, QObject* parent)
    : QObject(parent)
    , m_address(address)
    , m_controller(PORT_STREAM)
    , m_logger(m_controller, loggerOptions(address, options))
{
    m_controller.setIpAddr(address);
    m_controller.setConnectTimeoutMs(options.connectTimeoutMs);
    using L = PelLongHaulLogger;
    connect(&m_logger, &L::connecting, this, [this](bool again) {
        setStatus(again ? QStringLiteral("connecting again...") : QStringLiteral("connecting..."));
    });
    connect(&m_logger, &L::streamStarted, this,
        [this] { setStatus(QStringLiteral("Stream started, waiting for data...")); });
    connect(&m_logger, &L::streamStatus, this, &CtlLogRecorder::progress);
    connect(&m_logger, &L::fileStatus, this, &CtlLogRecorder::setStatus);
    connect(&m_logger, &L::unreachable, this,
        [this](const QString& error) { emit problem(m_address + QStringLiteral(": ") + error); });
    connect(&m_logger, &L::streamLost, this, &CtlLogRecorder::onLost);
    // The delay comes in milliseconds and is cut to whole seconds, so 5000 reads as 5 s and 1500
    // as 1 s. The same value then feeds the status line, which keeps both texts in step.
    connect(&m_logger, &L::reconnectFailed, this, [this](const QString& error, int retryMs) {
        emit problem(stamp() +
            (m_logger.everConnected() ? QStringLiteral("cannot connect again: %1; next try in %2 s.")
                                      : QStringLiteral("cannot connect: %1; next try in %2 s."))
                .arg(error)
                .arg(retryMs / 1000));
        waitingFor(retryMs);
    });
    connect(&m_logger, &L::dataResumed, this, [this](double seconds) {
        emit problem(stamp() + QStringLiteral("data again, %1 missed.").arg(L::secondsText(seconds)));
    });
    connect(&m_logger, &L::writeFailed, this, [this](const QString& text, bool folderGone) {
        // A removed folder leaves nothing to say why a write failed.
        emit problem(stamp() +
            (folderGone ? QStringLiteral("the output folder %1 has gone. ").arg(folder()) : QString()) + text);
    });
    connect(&m_logger, &L::formatRefused, this, [this](const QString& text) { emit problem(stamp() + text); });
    connect(&m_logger, &L::fileContinued, this, [this](const QString& previous, const QString& next) {
        emit progress(
            QStringLiteral("%1 holds the 4 GiB a WAV file can; the samples go on in %2.").arg(previous, next));
    });
    connect(&m_logger, &L::finished, this, &CtlLogRecorder::onFinished);
}

void CtlLogRecorder::start()
{
    m_logger.start();
}

void CtlLogRecorder::stop()
{
    m_logger.stop();
}

// A run that has not ended also gives CTL_OK, so check isDone() before taking that as success.
// Losing the stream before any data counts as unreachable, while losing it after data counts as
// refused.
int CtlLogRecorder::exitCode() const
{
    using E = PelLongHaulLogger::End;
    switch (m_logger.end()) {
    case E::None:
    case E::Stopped:
    case E::EndedByRecorder:
        return CTL_OK;
    case E::Unreachable:
    case E::NoData:
    case E::LostBeforeData:
        return CTL_UNREACHABLE;
    case E::Refused:
    // A format no file can hold: the recorder's stream is refused.
    case E::BadFormat:
    // Samples came and then stopped: the run is incomplete.
    case E::Dropped:
        return CTL_REFUSED;
    case E::FolderFailed:
    case E::WriteFailed:
        return CTL_FILE;
    }
    // Reached only by a value outside the cases above. The switch has no default, so a compiler
    // can warn when a new End is not handled.
    return CTL_FILE;
}

QString CtlLogRecorder::lastFile() const
{
    // The logger may hold a path with no file on disk, hence the check at the time of the call.
    const QString path = m_logger.currentFile();
    return !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
}

QString CtlLogRecorder::stamp() const
{
    return m_address + QStringLiteral(": ") + PelLongHaulLogger::timeStamp() + QStringLiteral(": ");
}

// A repeated text emits nothing, so listeners redraw only on a change. The member is set before
// the signal so that a slot calling status() reads the new text.
void CtlLogRecorder::setStatus(const QString& text)
{
    if (text == m_status)
        return;
    m_status = text;
    emit statusChanged();
}

void CtlLogRecorder::waitingFor(int retryMs)
{
    setStatus(QStringLiteral("no stream; next try in %1 s").arg(retryMs / 1000));
}

// A silent stream gets its own wording, built from the silence limit, and the error text is not
// used. A retryMs above 0 means another attempt is coming; otherwise no retry is announced, and
// the line says so if no data ever arrived.
void CtlLogRecorder::onLost(PelLongHaulLogger::Cause cause, const QString& error, int retryMs)
{
    const QString why = cause == PelLongHaulLogger::Cause::Silent
        ? QStringLiteral("no data for %1.").arg(PelLongHaulLogger::secondsText(m_logger.options().silenceSeconds))
        : error;
    if (retryMs > 0) {
        emit problem(stamp() + why + QStringLiteral(" Connecting again in %1 s.").arg(retryMs / 1000));
        waitingFor(retryMs);
    } else if (!m_logger.everHadData()) {
        emit problem(stamp() + why + QStringLiteral(" No data has arrived."));
    } else {
        emit problem(stamp() + why);
    }
}

// Only these two ends get their line here; refused formats and failed writes are reported by their
// own signals, connected in the constructor. finished() comes last, so directly connected
// listeners have the reason before they learn of the end.
void CtlLogRecorder::onFinished(PelLongHaulLogger::End end)
{
    if (end == PelLongHaulLogger::End::NoData)
        emit problem(m_address + QStringLiteral(": no data arrived."));
    else if (end == PelLongHaulLogger::End::FolderFailed)
        emit problem(stamp() +
            (QFileInfo(folder()).isSymLink()
                    ? QStringLiteral("the folder %1 is a link; nothing is written through it").arg(folder())
                    : QStringLiteral("cannot create the folder ") + folder()));
    emit finished();
}
