// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "pelftplistparser.h"
#include "pelftpreplyparser.h"
#include "qurlinfo.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <deque>

class QIODevice;
class QTcpSocket;
// Ours, in our namespace: Qt has an FTP module with classes of the same
// names, and a program may link both.
namespace Pel {

// An FTP client on the event loop. Every operation queues a command and
// returns its id at once; the commands run one after another and report
// through commandStarted / commandFinished, and done() when the queue has run
// dry. A failing command drops the commands queued behind it.
//
// Transfers use passive mode. The data connection always goes to the peer of
// the control connection, whatever address the server's passive reply names,
// so a server cannot send the client to a third host.
class PELQTCOMMON_EXPORT QFtp : public QObject
{
    Q_OBJECT
public:
    enum State
    {
        Unconnected,
        HostLookup,
        Connecting,
        Connected,
        LoggedIn,
        Closing
    };
    enum Error
    {
        NoError,
        UnknownError,
        HostNotFound,
        ConnectionRefused,
        NotConnected
    };
    enum Command
    {
        None,
        SetTransferMode,
        SetProxy,
        ConnectToHost,
        Login,
        Close,
        List,
        Cd,
        Get,
        Put,
        Remove,
        Mkdir,
        Rmdir,
        Rename,
        RawCommand
    };
    enum TransferMode
    {
        Active,
        Passive
    };
    enum TransferType
    {
        Binary,
        Ascii
    };
    Q_ENUM(State)
    Q_ENUM(Error)
    Q_ENUM(Command)

    // Without activity for this long, the running command fails and the
    // connection is dropped, so a stalled server cannot hang a client.
    static constexpr int DefaultInactivityTimeout = 60000;
    // Bytes of a retrieval without target device held before reading from
    // the server waits for the consumer.
    static constexpr qint64 MaxBufferedBytes = 4 * 1024 * 1024;

    explicit QFtp(QObject* parent = nullptr);
    ~QFtp() override;

    int connectToHost(const QString& host, quint16 port = 21);
    // An empty user logs in anonymously.
    int login(const QString& user = QString(), const QString& password = QString());
    int close();
    int list(const QString& dir = QString());
    int cd(const QString& dir);
    // Without a device the bytes stay here, announced by readyRead().
    // expectedSize, when not negative, is the size the caller learnt
    // elsewhere (a listing); it counts when the server does not answer SIZE.
    // A binary retrieval of known size succeeds only with exactly that many
    // bytes, and is stopped as soon as it delivers more.
    // restartAt > 0 asks the server (REST) to send the file from that byte
    // on; restartAnswered() tells, before any byte arrives, whether it
    // does, or sends the whole file.
    int get(const QString& file, QIODevice* dev = nullptr, TransferType type = Binary, qint64 expectedSize = -1,
        qint64 restartAt = 0);

    qint64 bytesAvailable() const;
    qint64 read(char* data, qint64 maxlen);
    QByteArray readAll();

    int currentId() const;
    QIODevice* currentDevice() const;
    Command currentCommand() const;
    bool hasPendingCommands() const;
    void clearPendingCommands();
    // Replies are still owed on the control connection, for instance to an
    // aborted transfer: until they are in, the connection is not known to
    // be usable (some servers hang up after ABOR).
    bool repliesOwed() const { return !m_expects.isEmpty(); }
    // The byte of the file the running retrieval started at: the restart
    // point the server accepted, else 0.
    qint64 transferOffset() const { return m_offset; }
    // The last connection attempt was turned away by the server (a 421
    // greeting: too many sessions, busy) or refused outright: worth
    // trying again later, unlike a failure of the session itself.
    bool wasTurnedAway() const { return m_turnedAway; }

    State state() const { return m_state; }
    Error error() const { return m_error; }
    QString errorString() const { return m_errorString; }

    void setInactivityTimeout(int msecs);
    int inactivityTimeout() const { return m_inactivityTimeout; }

    // Handing a session on: with msecs > 0, close() on a session that is
    // logged in and idle keeps the connection for up to msecs instead of
    // saying QUIT, so that another client of the same server can take it
    // over (takeSessionFrom); it says QUIT when nobody has by then. The
    // close is reported as ever (state Closing, then Unconnected, then its
    // commandFinished), once the session has gone either way. 0, the
    // default, closes at once.
    void setHandOverOnClose(int msecs);
    // Whether takeSessionFrom() would get this client's session now: it is
    // logged in, idle, and close() is the only command left, waiting or
    // started.
    bool isHandingOver() const;
    // Takes over other's session, which isHandingOver(): this client must be
    // idle and unconnected. Its next connectToHost() to the same host and
    // port then completes on that connection at once (its states follow
    // one another as for a new one); a login as the same user completes at
    // once too, and a change to the directory the session is in already,
    // and a transfer of the type it has set skips TYPE. False, and nothing
    // changes, when other has no session to give.
    bool takeSessionFrom(QFtp* other);

public slots:
    void abort();

signals:
    void stateChanged(int state);
    void listInfo(const QUrlInfo& info);
    void readyRead();
    // done counts from the file's first byte, also when the retrieval
    // started further on.
    void dataTransferProgress(qint64 done, qint64 total);
    // The answer to the restart point of get(): the file comes from
    // offset on, or whole (offset 0) when the server refused it.
    void restartAnswered(qint64 offset);
    void commandStarted(int id);
    void commandFinished(int id, bool error);
    void done(bool error);

private:
    // What the reply at the head of the expected list answers.
    enum Step
    {
        StepGreeting,
        StepUser,
        StepPass,
        StepCwd,
        StepType,
        StepSize,
        StepPasv,
        StepEpsv,
        StepRest,
        StepTransfer,
        StepQuit,
        StepIgnored,
        // ABOR sent: the first final reply after it, whichever of the
        // transfer's or the abort's it is, shows the server is done with
        // the transfer. Only then does the NOOP of StepSync go out: a
        // server that watches for ABOR while it sends may read what came
        // behind it along with it, and lose it.
        StepAbort,
        // Servers answer a transfer and its abort with one reply or two,
        // so every reply up to the NOOP's answer is skipped.
        StepSync
    };
    struct Cmd
    {
        int id = 0;
        Command type = None;
        QString arg;
        QString arg2;
        quint16 port = 0;
        QPointer<QIODevice> device;
        bool toDevice = false;
        TransferType transferType = Binary;
        qint64 expectedSize = -1;
        qint64 restartAt = 0;
    };
    struct Expect
    {
        int cmdId;
        Step step;
    };

    int addCommand(Cmd cmd);
    void scheduleStart();
    void startNextCommand();
    void executeCurrent();
    void send(const QString& line, Step step);
    void setState(State s);
    void finishOk();
    // dropQueued: a failure drops the commands queued behind it, except
    // for an abort, which has dropped them already: what is queued after
    // it is new.
    void finishError(Error e, const QString& text, bool dropQueued = true);
    bool overrun(qint64 incoming);
    void finishIfTransferDone();
    void askPassive();
    void openDataConnection(int port);
    void sendTransferCommand();
    // Every byte of a retrieval of known size came and its data connection
    // closed cleanly: only the server's final reply is missing.
    bool wholeFileArrived() const;
    // The control connection is lost; a retrieval that has everything
    // still succeeds.
    void controlLost(Error e, const QString& text);
    void dropConnection();
    void closeDataSocket();
    void stopTransferOnServer();
    void touch();

    void watchControl();
    bool sessionIdle() const;
    void loggedIn();
    void giveUpSession();
    void startTransfer();

    void onControlConnected();
    void onControlReadyRead();
    void onControlDisconnected();
    void onControlError();
    void handleReply(const PelFtpReply& reply);
    void handleStepReply(Step step, const PelFtpReply& reply);
    void onDataConnected();
    void onDataReadyRead();
    void onDataClosed();
    void onTimeout();
    void emitEntries(QList<QUrlInfo>& entries);

    QTcpSocket* m_ctrl = nullptr;
    QTcpSocket* m_data = nullptr;
    PelFtpReplyParser m_replies;
    PelFtpListParser m_list;

    QList<Cmd> m_pending;
    Cmd m_current;
    bool m_currentAborted = false;
    bool m_startScheduled = false;
    bool m_waitingToStart = false;
    QList<Expect> m_expects;

    // The running transfer.
    bool m_transferCommandSent = false;
    bool m_transferReplyOk = false;
    bool m_dataOpen = false;
    bool m_dataClosed = false;
    bool m_dataBroken = false;
    bool m_blocked = false; // waiting for the consumer to read
    qint64 m_received = 0;
    qint64 m_offset = 0; // the file's byte the transfer began at
    qint64 m_total = 0; // as reported in progress: 0 = unknown
    bool m_sizeKnown = false; // m_total is what the transfer must deliver
    std::deque<QByteArray> m_buffer;
    qint64 m_bufferHead = 0; // bytes of m_buffer.front() already read
    qint64 m_bufferSize = 0;

    QString m_host;
    quint16 m_hostPort = 0;
    bool m_pasvRefused = false; // this server knows only EPSV
    // What the session on the control connection is: the user it logged
    // in as, the directories changed to since, the transfer type set.
    bool m_sessionLoggedIn = false;
    QString m_sessionUser;
    QStringList m_sessionDirs;
    QChar m_sessionType;
    // Handing the session on, and having it from another client.
    int m_handOverMs = 0;
    bool m_parked = false; // close() waits for a taker
    bool m_givenAway = false; // taken: close() ends without QUIT
    bool m_takenOver = false; // the next connectToHost() uses it
    bool m_takenLogin = false; // the next login may use it
    bool m_takenDir = false; // the next change of directory may use it
    bool m_takenSession = false; // the connection came from another client
    bool m_turnedAway = false;
    State m_state = Unconnected;
    Error m_error = NoError;
    QString m_errorString;
    QTimer m_timer;
    int m_inactivityTimeout = DefaultInactivityTimeout;
};

} // namespace Pel

using Pel::QFtp;
