// SPDX-License-Identifier: MIT
#include "qftp.h"

#include "pelftpmetatypes.h"
#include "pelftpname.h"
#include "pelqtdiagnostics.h"

#include <QHostAddress>
#include <QIODevice>
#include <QRegularExpression>
#include <QTcpSocket>

#include <atomic>

namespace Pel {

namespace {

// Runs an FTP client as a queue of commands, one at a time, on the event loop. Each line sent on
// the control connection adds an entry to m_expects; replies are matched to these entries in
// order, and the answer to a step leads to the next line or ends the command. A transfer normally
// ends when both the server's final reply and the end of the data connection are in. Command ids
// come from one counter and start at 1, so 0 means no command. A logged-in session can also pass
// to another client instead of being closed.
int nextCommandId()
{
    static std::atomic<int> counter {0};
    return ++counter;
}

constexpr qint64 DataReadChunk = 256 * 1024;
constexpr qint64 ControlReadBuffer = 64 * 1024;
constexpr int QuitLingerMs = 500;

QChar transferTypeLetter(QFtp::TransferType type)
{
    return type == QFtp::Binary ? QLatin1Char('I') : QLatin1Char('A');
}

// Arguments end up on the control connection; a line break inside one
// would let a file name smuggle in commands of its own.
bool safeArgument(const QString& s)
{
    for (const QChar c : s) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            return false;
    }
    return true;
}

} // namespace

QFtp::QFtp(QObject* parent)
    : QObject(parent)
{
    registerFtpMetaTypes();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QFtp::onTimeout);
}

QFtp::~QFtp()
{
    m_timer.stop();
    // The sockets are disconnected first, as abort() would otherwise call slots of an object that
    // is half gone.
    for (QTcpSocket* s : {m_data, m_ctrl}) {
        if (s) {
            disconnect(s, nullptr, this, nullptr);
            s->abort();
            delete s;
        }
    }
}

// ---------------------------------------------------------------- commands

int QFtp::connectToHost(const QString& host, quint16 port)
{
    Cmd c;
    c.type = ConnectToHost;
    c.arg = host;
    c.port = port;
    return addCommand(c);
}

int QFtp::login(const QString& user, const QString& password)
{
    Cmd c;
    c.type = Login;
    c.arg = user;
    c.arg2 = password;
    return addCommand(c);
}

int QFtp::close()
{
    Cmd c;
    c.type = Close;
    return addCommand(c);
}

int QFtp::list(const QString& dir)
{
    Cmd c;
    c.type = List;
    c.arg = dir;
    c.transferType = Ascii;
    return addCommand(c);
}

int QFtp::cd(const QString& dir)
{
    Cmd c;
    c.type = Cd;
    c.arg = dir;
    return addCommand(c);
}

int QFtp::get(const QString& file, QIODevice* dev, TransferType type, qint64 expectedSize, qint64 restartAt)
{
    Cmd c;
    c.type = Get;
    c.arg = file;
    c.device = dev;
    // Remembered apart from the pointer: when the device goes away during the transfer, the data
    // must cause an error rather than end up in the buffer.
    c.toDevice = dev != nullptr;
    c.transferType = type;
    c.expectedSize = expectedSize;
    c.restartAt = qMax<qint64>(0, restartAt);
    return addCommand(c);
}

int QFtp::addCommand(Cmd cmd)
{
    cmd.id = nextCommandId();
    m_pending.append(cmd);
    if (!m_current.id)
        scheduleStart();
    return cmd.id;
}

int QFtp::currentId() const
{
    return m_current.id;
}
QIODevice* QFtp::currentDevice() const
{
    return m_current.device;
}
QFtp::Command QFtp::currentCommand() const
{
    return m_current.type;
}
bool QFtp::hasPendingCommands() const
{
    return !m_pending.isEmpty();
}
void QFtp::clearPendingCommands()
{
    m_pending.clear();
}

void QFtp::setInactivityTimeout(int msecs)
{
    m_inactivityTimeout = msecs;
    // Applies the new limit at once to a command already running; 0 or less turns the watch off.
    touch();
}

// Commands start from the event loop, so that a caller can connect to the
// signals after queuing.
void QFtp::scheduleStart()
{
    if (m_startScheduled)
        return;
    m_startScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_startScheduled = false;
            startNextCommand();
        },
        Qt::QueuedConnection);
}

void QFtp::startNextCommand()
{
    if (m_current.id || m_pending.isEmpty())
        return;
    // Replies still owed to an aborted command come first; a new command
    // starts once the server has caught up. A new connection does not wait
    // for the old one.
    if (!m_expects.isEmpty() && m_pending.first().type != ConnectToHost) {
        // handleReply() or dropConnection() clears this once nothing is owed, and schedules the
        // start again. The inactivity timer, if one is set, runs meanwhile, so a silent server
        // cannot hold the queue for ever.
        m_waitingToStart = true;
        touch();
        return;
    }
    m_waitingToStart = false;
    m_current = m_pending.takeFirst();
    m_currentAborted = false;
    // Closing after a failure keeps its text for whoever asks afterwards.
    if (m_current.type != Close) {
        m_error = NoError;
        m_errorString.clear();
    }
    const int id = m_current.id;
    touch();
    // A slot connected to the signal may delete this object, abort the command or cause it to end,
    // so all three are tested before going on.
    QPointer<QFtp> guard(this);
    emit commandStarted(id);
    if (!guard || m_current.id != id || m_currentAborted)
        return;
    executeCurrent();
}

void QFtp::executeCurrent()
{
    if (!safeArgument(m_current.arg) || !safeArgument(m_current.arg2)) {
        finishError(UnknownError, tr("Invalid character in command argument"));
        return;
    }
    const bool connected = m_ctrl && (m_state == Connected || m_state == LoggedIn);
    switch (m_current.type) {
    case ConnectToHost: {
        if (m_takenOver && m_ctrl && m_ctrl->state() == QAbstractSocket::ConnectedState && m_current.arg == m_host &&
            m_current.port == m_hostPort) {
            // The session taken over is this connection: connected, as a
            // new one would be, without a word on the wire.
            m_takenOver = false;
            m_takenLogin = true;
            const int id = m_current.id;
            QPointer<QFtp> guard(this);
            // Steps through the states a new connection passes, so listeners see the same
            // sequence; each step may run slots that end the command.
            for (State s : {HostLookup, Connecting, Connected}) {
                setState(s);
                if (!guard || m_current.id != id || m_currentAborted)
                    return;
            }
            finishOk();
            return;
        }
        // Also gets rid of a session taken over from another client when it leads to a different
        // host or port, along with the flags that go with it.
        dropConnection();
        m_host = m_current.arg;
        m_hostPort = m_current.port;
        m_pasvRefused = false;
        m_turnedAway = false;
        m_ctrl = new QTcpSocket(this);
        m_ctrl->setReadBufferSize(ControlReadBuffer);
        watchControl();
        setState(HostLookup);
        // The command stays open from here: hostFound and connected move the state on, and the
        // greeting reply ends it.
        m_ctrl->connectToHost(m_current.arg, m_current.port);
        return;
    }
    case Login:
        if (!connected)
            break;
        if (m_takenLogin && m_sessionLoggedIn && m_current.arg == m_sessionUser) {
            m_takenLogin = false;
            setState(LoggedIn);
            finishOk();
            return;
        }
        m_takenLogin = false;
        // An empty user logs in as anonymous; the password is sent only if the server asks for
        // one.
        send(QStringLiteral("USER ") + (m_current.arg.isEmpty() ? QStringLiteral("anonymous") : m_current.arg),
            StepUser);
        return;
    case Cd:
        if (!connected)
            break;
        // A session taken over in this directory is there already; a
        // relative change would lead further down.
        if (m_takenDir && m_sessionDirs == QStringList {m_current.arg}) {
            m_takenDir = false;
            finishOk();
            return;
        }
        m_takenDir = false;
        send(QStringLiteral("CWD ") + m_current.arg, StepCwd);
        return;
    case List:
    case Get:
        if (!connected)
            break;
        m_transferCommandSent = false;
        m_transferReplyOk = false;
        m_dataOpen = false;
        m_dataClosed = false;
        m_dataBroken = false;
        m_blocked = false;
        m_received = 0;
        m_offset = 0;
        m_total = 0;
        m_sizeKnown = false;
        // The caller's size counts for binary retrievals only, since an ASCII transfer may change
        // line ends and with them the length; a valid SIZE answer replaces it later.
        if (m_current.type == Get && m_current.transferType == Binary && m_current.expectedSize >= 0) {
            m_total = m_current.expectedSize;
            m_sizeKnown = true;
        }
        // Unread data of an earlier retrieval stays readable after its end, up to this point.
        m_buffer.clear();
        m_bufferHead = 0;
        m_bufferSize = 0;
        // A new parser takes the current time as its base for dates without a year and forgets any
        // half line.
        m_list = PelFtpListParser();
        // Only in a session taken over is a type already in force reused; otherwise TYPE is sent
        // before each transfer.
        if (m_takenSession && m_sessionType == transferTypeLetter(m_current.transferType)) {
            startTransfer();
            return;
        }
        send(QStringLiteral("TYPE ") + transferTypeLetter(m_current.transferType), StepType);
        return;
    case Close: {
        if (m_givenAway) {
            // Another client has the session now: it ends here as it
            // would once the server had answered QUIT.
            m_givenAway = false;
            setState(Closing);
            dropConnection();
            finishOk();
            return;
        }
        if (!m_ctrl || m_state == Unconnected) {
            dropConnection();
            finishOk();
            return;
        }
        // Must be worked out before the state becomes Closing, since being logged in is part of
        // the test.
        const bool handOver = m_state == LoggedIn && sessionIdle();
        setState(Closing);
        if (handOver) {
            // Parked, the session waits m_handOverMs for another client. If takeSessionFrom()
            // comes in that time, giveUpSession() clears the flag and the timer finds nothing to
            // do; otherwise QUIT goes out late.
            m_parked = true;
            const int id = m_current.id;
            QTimer::singleShot(m_handOverMs, this, [this, id] {
                if (m_parked && m_current.id == id && m_current.type == Close && !m_currentAborted) {
                    m_parked = false;
                    send(QStringLiteral("QUIT"), StepQuit);
                }
            });
            return;
        }
        send(QStringLiteral("QUIT"), StepQuit);
        return;
    }
    default:
        finishError(UnknownError, tr("Unsupported command"));
        return;
    }
    finishError(NotConnected, tr("Not connected"));
}

void QFtp::watchControl()
{
    connect(m_ctrl, &QTcpSocket::hostFound, this, [this] {
        if (m_state == HostLookup)
            setState(Connecting);
    });
    connect(m_ctrl, &QTcpSocket::connected, this, &QFtp::onControlConnected);
    connect(m_ctrl, &QTcpSocket::readyRead, this, &QFtp::onControlReadyRead);
    connect(m_ctrl, &QTcpSocket::disconnected, this, &QFtp::onControlDisconnected);
    connect(m_ctrl, &QTcpSocket::errorOccurred, this, &QFtp::onControlError);
}

void QFtp::setHandOverOnClose(int msecs)
{
    m_handOverMs = qMax(0, msecs);
}

// Logged in, nothing owed either way: a session another client can go on
// with.
bool QFtp::sessionIdle() const
{
    // An owed, finished or half-received reply rules the session out, as the next owner would take
    // it for the answer to its own first command.
    return m_handOverMs > 0 && !m_givenAway && m_sessionLoggedIn && m_ctrl &&
        m_ctrl->state() == QAbstractSocket::ConnectedState && !m_data && m_expects.isEmpty() && !m_replies.hasReply() &&
        m_replies.bufferedBytes() == 0;
}

// True in two situations: the close is parked and waits, or it is the only command queued and has
// not begun. In the second the close finds the session gone when it starts.
bool QFtp::isHandingOver() const
{
    if (!sessionIdle())
        return false;
    if (m_parked)
        return m_current.type == Close && !m_currentAborted;
    return m_state == LoggedIn && !m_current.id && m_pending.size() == 1 && m_pending.first().type == Close;
}

bool QFtp::takeSessionFrom(QFtp* other)
{
    // This side must be unused: no socket and no running command. Commands may be queued already,
    // since they start from the event loop.
    if (!other || other == this || !other->isHandingOver() || m_ctrl || m_current.id || m_state != Unconnected)
        return false;
    m_ctrl = other->m_ctrl;
    // From here the socket belongs to this client: cleared in the other so that it cannot abort
    // it, disconnected from its slots, and given a new parent, as the old one would delete it with
    // itself.
    other->m_ctrl = nullptr;
    disconnect(m_ctrl, nullptr, other, nullptr);
    m_ctrl->setParent(this);
    watchControl();
    m_host = other->m_host;
    m_hostPort = other->m_hostPort;
    m_pasvRefused = other->m_pasvRefused;
    m_turnedAway = false;
    m_sessionLoggedIn = other->m_sessionLoggedIn;
    m_sessionUser = other->m_sessionUser;
    m_sessionDirs = other->m_sessionDirs;
    m_sessionType = other->m_sessionType;
    m_replies.reset();
    m_expects.clear();
    // Separate flags, as each shortcut is used up on its own: the connection by connectToHost(),
    // the directory by the first cd(), while the one for the transfer type lasts as long as the
    // connection.
    m_takenOver = true;
    m_takenSession = true;
    m_takenDir = true;
    // Last, because it clears the login mark of the other side, which was copied above.
    other->giveUpSession();
    touch();
    return true;
}

// The close of a session given away ends as if the server had answered
// QUIT: from the event loop when it waits already, else when it comes.
void QFtp::giveUpSession()
{
    m_givenAway = true;
    m_sessionLoggedIn = false;
    // Not parked means the close has not started; m_givenAway makes it end without a word when it
    // does.
    if (!m_parked)
        return;
    m_parked = false;
    const int id = m_current.id;
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            if (m_current.id == id && m_current.type == Close && !m_currentAborted) {
                m_givenAway = false;
                dropConnection();
                finishOk();
            }
        },
        Qt::QueuedConnection);
}

// Writes one line and notes what its reply means. The entry goes in even for lines no command
// owns, with id 0, because the server answers them too and the order of replies is all that ties
// them to lines.
void QFtp::send(const QString& line, Step step)
{
    if (!m_ctrl)
        return;
    // Names go back as the bytes they came as.
    m_ctrl->write(PelFtpName::toWire(line) + "\r\n");
    const bool owned = step != StepIgnored && step != StepAbort && step != StepSync;
    m_expects.append({owned ? m_current.id : 0, step});
    touch();
}

void QFtp::abort()
{
    m_pending.clear();
    if (m_givenAway && !m_current.id) {
        // Its close will not come now: the session it gave away is gone
        // from here all the same.
        m_givenAway = false;
        dropConnection();
    }
    if (!m_current.id || m_currentAborted)
        return;
    // Set before anything is torn down: slots run from there on see the command as dead, and
    // replies to it are no longer acted on.
    m_currentAborted = true;
    switch (m_current.type) {
    case ConnectToHost:
    case Close:
        dropConnection();
        break;
    case List:
    case Get:
        stopTransferOnServer();
        // What arrived is not wanted any more.
        m_buffer.clear();
        m_bufferHead = 0;
        m_bufferSize = 0;
        break;
    default:
        break;
    }
    // Reported from the event loop, as a server's answer would be: the
    // caller finishes its own bookkeeping first. Commands queued by then
    // came after the abort and still run.
    const int id = m_current.id;
    QTimer::singleShot(0, this, [this, id] {
        if (m_current.id == id && m_currentAborted)
            finishError(UnknownError, tr("Operation aborted"), false);
    });
}

// ---------------------------------------------------------------- finishing

void QFtp::finishOk()
{
    const int id = m_current.id;
    // Cleared before the signal, so a slot sees no command running and a command it queues gets
    // scheduled.
    m_current = Cmd();
    m_currentAborted = false;
    touch();
    QPointer<QFtp> guard(this);
    emit commandFinished(id, false);
    if (!guard)
        return;
    if (m_pending.isEmpty()) {
        if (!m_current.id)
            emit done(false);
    } else {
        scheduleStart();
    }
}

void QFtp::finishError(Error e, const QString& text, bool dropQueued)
{
    const int id = m_current.id;
    const bool wasTransfer = m_current.type == List || m_current.type == Get;
    m_error = e;
    m_errorString = text;
    m_current = Cmd();
    m_currentAborted = false;
    if (wasTransfer)
        closeDataSocket();
    // A failure drops what was queued behind it; commands queued from the
    // signal handlers below are new and run.
    if (dropQueued)
        m_pending.clear();
    touch();
    pelCDebug(ftp) << "QFtp: command" << id << "failed:" << text;
    QPointer<QFtp> guard(this);
    emit commandFinished(id, true);
    if (!guard)
        return;
    if (m_pending.isEmpty()) {
        if (!m_current.id)
            emit done(true);
    } else {
        scheduleStart();
    }
}

// Called from both ends, by the transfer's final reply and by the close of the data connection, as
// either may come first; the one that comes second does the work.
void QFtp::finishIfTransferDone()
{
    if (!m_transferReplyOk || !m_dataClosed)
        return;
    if (m_dataBroken) {
        finishError(UnknownError, tr("The data connection broke during the transfer"));
        return;
    }
    // A retrieval resumed at 600 of 1000 bytes with 300 received stands at 900 and fails; without
    // a known size the server's word is taken.
    if (m_sizeKnown && m_offset + m_received < m_total) {
        finishError(
            UnknownError, tr("Transfer incomplete: %1 of %2 bytes received").arg(m_offset + m_received).arg(m_total));
        return;
    }
    closeDataSocket();
    finishOk();
}

void QFtp::loggedIn()
{
    m_sessionLoggedIn = true;
    m_sessionUser = m_current.arg;
    m_sessionDirs.clear();
    m_sessionType = QChar();
    setState(LoggedIn);
}

void QFtp::setState(State s)
{
    if (m_state == s)
        return;
    m_state = s;
    emit stateChanged(s);
}

void QFtp::closeDataSocket()
{
    if (!m_data)
        return;
    // Disconnected first, so the abort does not come back as onDataClosed() or as an error.
    // deleteLater() is needed, since this may run inside one of the socket's own signals.
    disconnect(m_data, nullptr, this, nullptr);
    m_data->abort();
    m_data->deleteLater();
    m_data = nullptr;
    m_blocked = false;
}

void QFtp::dropConnection()
{
    closeDataSocket();
    if (m_ctrl) {
        disconnect(m_ctrl, nullptr, this, nullptr);
        m_ctrl->abort();
        m_ctrl->deleteLater();
        m_ctrl = nullptr;
    }
    // With the connection gone no reply will come: what was owed or half read must not be matched
    // against the next connection.
    m_expects.clear();
    m_replies.reset();
    m_parked = false;
    m_takenOver = m_takenLogin = m_takenDir = m_takenSession = false;
    m_sessionLoggedIn = false;
    m_sessionUser = QString();
    m_sessionDirs.clear();
    m_sessionType = QChar();
    // A command held back for owed replies can start now; if it needs a connection it will fail
    // with NotConnected.
    if (m_waitingToStart) {
        m_waitingToStart = false;
        scheduleStart();
    }
    touch();
    // Last, when the members are settled, since the slots of stateChanged may call back into this
    // object.
    setState(Unconnected);
}

// Ends the transfer of the current command on both sides: the data
// connection is cut and, when the server is still sending, told to stop.
// Replies owed to the earlier steps of the command still come one each;
// the transfer's own reply and ABOR's may come as one or as two, so they
// are skipped up to the answer of a NOOP, sent once the server is past
// the transfer.
void QFtp::stopTransferOnServer()
{
    closeDataSocket();
    bool transferOwed = false;
    for (int i = m_expects.size() - 1; i >= 0; --i) {
        if (m_expects[i].cmdId == m_current.id && m_expects[i].step == StepTransfer) {
            // Its place is taken by the ABOR entry appended below, so the next final reply counts
            // for ABOR and the one after, if any, is skipped before the NOOP's.
            m_expects.removeAt(i);
            transferOwed = true;
        }
    }
    if (transferOwed)
        send(QStringLiteral("ABOR"), StepAbort);
}

// A binary retrieval of known size that would deliver more than announced
// is stopped: without this a server could fill the disk.
bool QFtp::overrun(qint64 incoming)
{
    // With 1000 bytes announced and 990 in, a chunk of 10 still fits and one of 11 stops the
    // transfer before it is stored.
    if (!m_sizeKnown || m_offset + m_received + incoming <= m_total)
        return false;
    const qint64 got = m_offset + m_received + incoming;
    stopTransferOnServer();
    finishError(UnknownError, tr("Transfer longer than announced: %1 bytes, %2 expected").arg(got).arg(m_total));
    return true;
}

// Restarts the countdown when something is awaited from the server and stops it otherwise. A
// blocked download does not count: there the consumer is the slow one.
void QFtp::touch()
{
    const bool active = m_current.id || m_waitingToStart || !m_expects.isEmpty();
    if (active && m_inactivityTimeout > 0 && !m_blocked)
        m_timer.start(m_inactivityTimeout);
    else
        m_timer.stop();
}

void QFtp::onTimeout()
{
    const bool connecting = m_state == HostLookup || m_state == Connecting;
    const QString text =
        connecting ? tr("Connection timed out to host %1").arg(m_host) : tr("The server did not answer in time");
    // Treated like a lost control connection, so a file that arrived whole still counts as
    // success.
    controlLost(UnknownError, text);
}

bool QFtp::wholeFileArrived() const
{
    return m_current.id && !m_currentAborted && m_current.type == Get && m_sizeKnown && m_dataClosed && !m_dataBroken &&
        m_offset + m_received == m_total;
}

// A NAT that forgets an idle control connection, or a server that hangs up
// before its last reply, would otherwise throw away a file that is whole.
// Only a known size tells it is.
void QFtp::controlLost(Error e, const QString& text)
{
    const bool whole = wholeFileArrived();
    dropConnection();
    if (!m_current.id || m_currentAborted)
        return;
    if (whole) {
        pelCDebug(ftp).noquote() << "QFtp: the final reply is missing, but all" << m_total << "bytes arrived:" << text;
        finishOk();
    } else {
        finishError(e, text);
    }
}

// ---------------------------------------------------------------- control

void QFtp::onControlConnected()
{
    if (m_state == HostLookup)
        setState(Connecting);
    // The greeting is a reply to no line sent, so its entry is added by hand.
    m_expects.append({m_current.type == ConnectToHost ? m_current.id : 0, StepGreeting});
    touch();
}

void QFtp::onControlReadyRead()
{
    if (!m_ctrl)
        return;
    touch();
    const QByteArray bytes = m_ctrl->readAll();
    if (!m_replies.feed(bytes)) {
        const QString text = tr("Invalid reply from server: %1").arg(m_replies.errorString());
        // A parser that failed takes no more bytes, and the place in the order of replies is lost,
        // so the connection cannot be used further.
        dropConnection();
        if (m_current.id && !m_currentAborted)
            finishError(UnknownError, text);
        return;
    }
    QPointer<QFtp> guard(this);
    QTcpSocket* socket = m_ctrl;
    // Handling a reply can run a slot that deletes this object, or can drop or replace the
    // connection, so both are tested before each reply.
    while (guard && m_ctrl == socket && m_replies.hasReply())
        handleReply(m_replies.takeReply());
}

void QFtp::onControlDisconnected()
{
    // For a close the server hanging up is the wanted end, with or without an answer to QUIT.
    const bool closing = m_current.id && m_current.type == Close && !m_currentAborted;
    if (closing) {
        dropConnection();
        finishOk();
    } else {
        controlLost(UnknownError, tr("Connection closed by the server"));
    }
}

void QFtp::onControlError()
{
    if (!m_ctrl)
        return;
    const QAbstractSocket::SocketError err = m_ctrl->error();
    if (err == QAbstractSocket::RemoteHostClosedError)
        return; // disconnected() follows
    const bool connecting = m_state == HostLookup || m_state == Connecting;
    Error e = UnknownError;
    QString text = tr("Connection to the server failed: %1").arg(m_ctrl->errorString());
    if (connecting) {
        if (err == QAbstractSocket::HostNotFoundError) {
            e = HostNotFound;
            text = tr("Host %1 not found").arg(m_host);
        } else if (err == QAbstractSocket::ConnectionRefusedError) {
            e = ConnectionRefused;
            m_turnedAway = true;
            text = tr("Connection refused to host %1").arg(m_host);
        } else {
            text = tr("Connecting to host %1 failed: %2").arg(m_host, m_ctrl->errorString());
        }
    }
    controlLost(e, text);
}

void QFtp::handleReply(const PelFtpReply& reply)
{
    if (reply.isPreliminary())
        return; // 1xx: the final reply follows
    if (m_expects.isEmpty())
        return; // unsolicited, such as a 421 before the server hangs up
    // After an abort during RETR the entry for it has become StepAbort. A 426 takes that and sends
    // the NOOP; a 226 that still follows is dropped here, and the 200 for the NOOP clears the
    // entry.
    if (m_expects.first().step == StepSync && reply.code != 200)
        return; // the aborted transfer's, or ABOR's
    const Expect e = m_expects.takeFirst();
    if (e.step == StepAbort)
        send(QStringLiteral("NOOP"), StepSync);
    // Replies to aborted or finished commands are counted off above but start no further step.
    const bool live = e.step != StepIgnored && e.cmdId && e.cmdId == m_current.id && !m_currentAborted;
    if (live)
        handleStepReply(e.step, reply);
    if (m_waitingToStart && m_expects.isEmpty()) {
        m_waitingToStart = false;
        scheduleStart();
    }
    touch();
}

// The steps form chains: USER, then PASS if asked for; or TYPE, SIZE, PASV or EPSV, REST when
// resuming, then RETR for a download. A listing leaves out SIZE and REST.
void QFtp::handleStepReply(Step step, const PelFtpReply& r)
{
    const bool ok = r.isComplete();
    switch (step) {
    case StepGreeting:
        if (ok) {
            setState(Connected);
            finishOk();
        } else {
            const QString text = tr("The server refused the connection:\n%1").arg(r.text());
            // 421: the service is not available now (too many sessions).
            m_turnedAway = r.code == 421;
            dropConnection();
            finishError(ConnectionRefused, text);
        }
        return;
    case StepUser:
        if (ok) {
            loggedIn();
            finishOk();
        } else if (r.code == 331) {
            // 331 asks for a password. The stock one goes out only when both user and password are
            // empty.
            QString password = m_current.arg2;
            if (m_current.arg.isEmpty() && password.isEmpty())
                password = QStringLiteral("anonymous@");
            send(QStringLiteral("PASS ") + password, StepPass);
        } else {
            finishError(UnknownError, tr("Login failed:\n%1").arg(r.text()));
        }
        return;
    case StepPass:
        if (ok) {
            loggedIn();
            finishOk();
        } else {
            finishError(UnknownError, tr("Login failed:\n%1").arg(r.text()));
        }
        return;
    case StepCwd:
        if (ok) {
            // An absolute path replaces the history and a relative one extends it: "/a", "b" and
            // then "/c" leaves only "/c".
            if (m_current.arg.startsWith(QLatin1Char('/')))
                m_sessionDirs.clear();
            m_sessionDirs << m_current.arg;
            finishOk();
        } else
            finishError(UnknownError, tr("Changing directory failed:\n%1").arg(r.text()));
        return;
    case StepType:
        if (!ok) {
            finishError(UnknownError, tr("Setting the transfer type failed:\n%1").arg(r.text()));
            return;
        }
        m_sessionType = transferTypeLetter(m_current.transferType);
        startTransfer();
        return;
    case StepSize:
        // Not every server knows SIZE; the transfer then runs without a total.
        if (r.code == 213) {
            bool valid = false;
            const qint64 size = r.text().trimmed().toLongLong(&valid);
            if (valid && size >= 0) {
                m_total = size;
                // In ASCII mode the size only serves the progress signal, as the number of bytes
                // on the wire may differ from it.
                m_sizeKnown = m_current.transferType == Binary;
            }
        }
        askPassive();
        return;
    case StepPasv: {
        static const QRegularExpression numbers(
            QStringLiteral("(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3})"));
        const QRegularExpressionMatch m = numbers.match(r.text());
        const int p1 = m.hasMatch() ? m.captured(5).toInt() : 0;
        const int p2 = m.hasMatch() ? m.captured(6).toInt() : 0;
        // The last two numbers are the port's high and low byte: 19 and 137 give 19 * 256 + 137 =
        // 5001.
        const int port = p1 * 256 + p2;
        if (r.code >= 500 && r.code < 600) {
            // Not implemented or not allowed: servers of IPv6 lineage may
            // know the extended form only.
            m_pasvRefused = true;
            send(QStringLiteral("EPSV"), StepEpsv);
            return;
        }
        if (r.code != 227 || !m.hasMatch() || p1 > 255 || p2 > 255 || port == 0) {
            finishError(UnknownError, tr("Passive mode failed:\n%1").arg(r.text()));
            return;
        }
        openDataConnection(port);
        return;
    }
    case StepEpsv: {
        // "229 Entering Extended Passive Mode (|||port|)"; the delimiter
        // may be any printable character.
        static const QRegularExpression epsv(QStringLiteral("\\((.)\\1\\1(\\d{1,5})\\1\\)"));
        // The pattern takes the first character after the bracket as delimiter and wants it twice
        // more before the number and once after, so "(|||6446|)" gives 6446. Five digits may
        // exceed 65535, hence the range test.
        const QRegularExpressionMatch m = epsv.match(r.text());
        const int port = m.hasMatch() ? m.captured(2).toInt() : 0;
        if (r.code != 229 || port <= 0 || port > 65535) {
            finishError(UnknownError, tr("Passive mode failed:\n%1").arg(r.text()));
            return;
        }
        openDataConnection(port);
        return;
    }
    case StepRest:
        // 350: the server goes on from there. Anything else: it sends the
        // whole file, and the consumer must start over.
        if (r.code == 350)
            m_offset = m_current.restartAt;
        {
            const int id = m_current.id;
            QPointer<QFtp> guard(this);
            // 0 tells the consumer to throw away what it has and start over. It is told before
            // RETR goes out, so it can rewind before the first byte.
            emit restartAnswered(m_offset);
            if (!guard || m_current.id != id || m_currentAborted)
                return;
        }
        sendTransferCommand();
        return;
    case StepTransfer:
        if (ok) {
            // The last bytes may still be in the data socket; the command ends when that is closed
            // too.
            m_transferReplyOk = true;
            finishIfTransferDone();
        } else {
            closeDataSocket();
            finishError(UnknownError,
                (m_current.type == Get ? tr("Downloading file failed:\n%1") : tr("Listing directory failed:\n%1"))
                    .arg(r.text()));
        }
        return;
    case StepQuit:
        // Over once the server has closed its end too: one that counts
        // the sessions of a client counts this one until then. A server
        // that leaves the connection open is given a moment.
        if (m_ctrl && m_ctrl->state() == QAbstractSocket::ConnectedState) {
            // If the server closes first, onControlDisconnected() ends the command, and the id
            // test stops this timer from ending a later one.
            const int id = m_current.id;
            QTimer::singleShot(QuitLingerMs, this, [this, id] {
                if (m_current.id == id && m_current.type == Close && !m_currentAborted) {
                    dropConnection();
                    finishOk();
                }
            });
            return;
        }
        dropConnection();
        finishOk();
        return;
    case StepIgnored:
    case StepAbort:
    case StepSync:
        return;
    }
}

// ---------------------------------------------------------------- data

void QFtp::startTransfer()
{
    if (m_current.type == Get)
        send(QStringLiteral("SIZE ") + m_current.arg, StepSize);
    else
        askPassive();
}

void QFtp::askPassive()
{
    // A server that refused PASV once is asked with EPSV right away for the rest of the
    // connection.
    if (m_pasvRefused)
        send(QStringLiteral("EPSV"), StepEpsv);
    else
        send(QStringLiteral("PASV"), StepPasv);
}

// Whatever host the passive reply names, data comes from the server we
// talk to.
void QFtp::openDataConnection(int port)
{
    m_data = new QTcpSocket(this);
    m_data->setReadBufferSize(DataReadChunk);
    connect(m_data, &QTcpSocket::connected, this, &QFtp::onDataConnected);
    connect(m_data, &QTcpSocket::readyRead, this, &QFtp::onDataReadyRead);
    connect(m_data, &QTcpSocket::disconnected, this, &QFtp::onDataClosed);
    connect(m_data, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError err) {
        if (!m_data)
            return;
        // RETR or LIST has not been sent at this point, since it waits for the data connection, so
        // the command can simply fail without an ABOR.
        if (!m_dataOpen) {
            finishError(UnknownError, tr("Opening the data connection failed: %1").arg(m_data->errorString()));
            return;
        }
        // The server ends a transfer by closing the connection, so that error is the normal end;
        // others mark the data as broken, and finishIfTransferDone() then fails the command.
        if (err != QAbstractSocket::RemoteHostClosedError)
            m_dataBroken = true;
        if (m_data->state() == QAbstractSocket::UnconnectedState)
            onDataClosed();
    });
    m_data->connectToHost(m_ctrl->peerAddress(), quint16(port));
}

void QFtp::sendTransferCommand()
{
    if (m_current.type == Get)
        send(QStringLiteral("RETR ") + m_current.arg, StepTransfer);
    else
        send(m_current.arg.isEmpty() ? QStringLiteral("LIST") : QStringLiteral("LIST ") + m_current.arg, StepTransfer);
    m_transferCommandSent = true;
}

void QFtp::onDataConnected()
{
    m_dataOpen = true;
    touch();
    if (m_current.type == Get && m_current.restartAt > 0) {
        // A file shorter than the restart point changed on the server:
        // it comes whole.
        if (m_sizeKnown && m_current.restartAt > m_total) {
            const int id = m_current.id;
            QPointer<QFtp> guard(this);
            emit restartAnswered(0);
            if (!guard || m_current.id != id || m_currentAborted)
                return;
        } else {
            // Right before RETR, as servers expect it.
            send(QStringLiteral("REST ") + QString::number(m_current.restartAt), StepRest);
            return;
        }
    }
    sendTransferCommand();
}

void QFtp::emitEntries(QList<QUrlInfo>& entries)
{
    QPointer<QFtp> guard(this);
    const int id = m_current.id;
    for (const QUrlInfo& info : entries) {
        emit listInfo(info);
        // The list belongs to the caller's stack, so it outlives a slot that deletes this object;
        // the remaining entries are then not sent.
        if (!guard || m_current.id != id || m_currentAborted)
            return;
    }
}

void QFtp::onDataReadyRead()
{
    if (!m_data || !m_current.id || m_currentAborted)
        return;
    touch();
    const int id = m_current.id;
    QPointer<QFtp> guard(this);
    if (m_current.type == List) {
        QList<QUrlInfo> entries;
        m_list.feed(m_data->readAll(), &entries);
        emitEntries(entries);
        return;
    }
    if (m_current.type != Get)
        return;

    const bool toDevice = m_current.toDevice;
    qint64 got = 0;
    while (m_data && m_data->bytesAvailable() > 0) {
        // Tested before each chunk, so the buffer may pass the limit, but by less than one chunk.
        if (!toDevice && m_bufferSize >= MaxBufferedBytes) {
            // The consumer is behind: leave the rest in the socket, which then
            // stops reading, so the server waits instead of memory growing.
            m_blocked = true;
            m_timer.stop();
            break;
        }
        const QByteArray chunk = m_data->read(DataReadChunk);
        if (chunk.isEmpty())
            break;
        // A chunk past the announced size is refused before it is counted or written; overrun()
        // has then ended the command already.
        if (overrun(chunk.size()))
            return;
        got += chunk.size();
        m_received += chunk.size();
        if (toDevice) {
            QIODevice* dev = m_current.device.data();
            if (!dev || dev->write(chunk) != chunk.size()) {
                const QString why = dev ? dev->errorString() : tr("the device is gone");
                stopTransferOnServer();
                finishError(UnknownError, tr("Writing the downloaded data failed: %1").arg(why));
                return;
            }
        } else {
            m_buffer.push_back(chunk);
            m_bufferSize += chunk.size();
        }
    }
    if (!got)
        return;
    // Counts from the start of the file, including the part a resumed download skipped; the total
    // is 0 while no size is known.
    emit dataTransferProgress(m_offset + m_received, m_total);
    if (!guard || m_current.id != id || m_currentAborted)
        return;
    if (!toDevice)
        emit readyRead();
}

void QFtp::onDataClosed()
{
    // Can come twice, from the error handler and from disconnected(); m_dataClosed and the cleared
    // socket let only the first through.
    if (!m_data || m_dataClosed || !m_current.id || m_currentAborted)
        return;
    const int id = m_current.id;
    QPointer<QFtp> guard(this);
    // The socket keeps what it had received; take it before the end counts.
    if (m_current.type == Get && m_data->bytesAvailable() > 0) {
        // The buffer limit is passed over here: the socket is about to go, and what it holds is
        // bounded by its own read buffer.
        const QByteArray rest = m_data->readAll();
        if (overrun(rest.size()))
            return;
        m_received += rest.size();
        QIODevice* dev = m_current.device.data();
        if (m_current.toDevice) {
            if (!dev || dev->write(rest) != rest.size()) {
                const QString why = dev ? dev->errorString() : tr("the device is gone");
                stopTransferOnServer();
                finishError(UnknownError, tr("Writing the downloaded data failed: %1").arg(why));
                return;
            }
        } else {
            m_buffer.push_back(rest);
            m_bufferSize += rest.size();
        }
        emit dataTransferProgress(m_offset + m_received, m_total);
        if (!guard || m_current.id != id || m_currentAborted)
            return;
        if (!m_current.toDevice)
            emit readyRead();
        if (!guard || m_current.id != id || m_currentAborted)
            return;
    } else if (m_current.type == List) {
        QList<QUrlInfo> entries;
        m_list.feed(m_data->readAll(), &entries);
        // The end of the data is the only sign that a last line without a line end is complete.
        m_list.finish(&entries);
        emitEntries(entries);
        if (!guard || m_current.id != id || m_currentAborted)
            return;
    }
    // Set after the remaining data is delivered, so a final reply handled meanwhile cannot end the
    // command too early.
    m_dataClosed = true;
    closeDataSocket();
    touch();
    finishIfTransferDone();
}

// ---------------------------------------------------------------- reading

qint64 QFtp::bytesAvailable() const
{
    return m_bufferSize;
}

// Copies across chunk borders: with chunks of 100 and 50 bytes a read of 120 takes the first whole
// and 20 of the second, leaving m_bufferHead at 20 and 30 bytes available. It never waits, and
// returns 0 when nothing is there.
qint64 QFtp::read(char* data, qint64 maxlen)
{
    qint64 copied = 0;
    while (copied < maxlen && !m_buffer.empty()) {
        const QByteArray& front = m_buffer.front();
        const qint64 n = qMin(maxlen - copied, qint64(front.size()) - m_bufferHead);
        memcpy(data + copied, front.constData() + m_bufferHead, size_t(n));
        copied += n;
        m_bufferHead += n;
        if (m_bufferHead >= front.size()) {
            m_buffer.pop_front();
            m_bufferHead = 0;
        }
    }
    m_bufferSize -= copied;
    // There is room again after a stop. The bytes left in the socket may bring no new readyRead of
    // their own, so the reading slot is called by hand, and queued, so that the consumer's slot is
    // not entered again from inside its own read.
    if (m_blocked && m_bufferSize < MaxBufferedBytes) {
        m_blocked = false;
        touch();
        QMetaObject::invokeMethod(this, &QFtp::onDataReadyRead, Qt::QueuedConnection);
    }
    return copied;
}

QByteArray QFtp::readAll()
{
    QByteArray all;
    // One untouched chunk is handed out as it is, without copying. Other cases go through read(),
    // which also takes care of a blocked download.
    if (m_buffer.size() == 1 && m_bufferHead == 0) {
        all = m_buffer.front();
        m_buffer.clear();
        m_bufferSize = 0;
    } else {
        all.resize(int(m_bufferSize));
        read(all.data(), m_bufferSize);
        return all;
    }
    if (m_blocked) {
        m_blocked = false;
        touch();
        QMetaObject::invokeMethod(this, &QFtp::onDataReadyRead, Qt::QueuedConnection);
    }
    return all;
}

} // namespace Pel
