// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

// A small FTP server in the test's own event loop, for what a real server
// will not do on request: stall, drop the data connection, name a foreign
// host in its passive reply, flood the control connection, trickle its
// replies byte by byte. It serves one session at a time.
class FakeFtpServer : public QObject
{
    Q_OBJECT
public:
    enum RetrMode
    {
        RetrNormal,
        RetrDropThen426, // data connection cut after dropAfter bytes, then 426
        RetrDropThen226, // cut, then a 226 as if all went well
        RetrDropSilently, // cut, and no reply at all
        RetrStall, // 150, then nothing
        RetrPaced // pieces of paceBytes every 5 ms, then 226
    };
    // How ABOR is answered while a retrieval or a paced listing runs, as
    // servers differ.
    enum AborMode
    {
        AborTwoReplies, // 426 for the retrieval, then 226 for ABOR
        AborOneReply, // a single 226 for both
        AborHangUp, // the control connection is closed
        // 426, then 226, and whatever came behind ABOR in the same read is
        // lost: the server looks for ABOR while it sends, with a read of
        // its own that keeps nothing else.
        AborLosesWhatFollows
    };

    explicit FakeFtpServer(QObject* parent = nullptr);

    bool listen(const QHostAddress& address = QHostAddress(QStringLiteral("127.0.0.1")), quint16 port = 0);
    quint16 port() const { return m_control.serverPort(); }
    QHostAddress address() const { return m_control.serverAddress(); }

    // Behaviour
    QByteArray greeting = "220 Fake recorder\r\n";
    bool silent = false; // accepts, never says a word
    bool refuseLogin = false;
    bool floodControl = false; // endless bytes without a line end after the greeting
    bool trickle = false; // every reply one byte at a time
    int trickleMs = 1; // between two bytes of a trickle
    int listingLineMs = 0; // > 0: the listing goes one line at a time, this far apart
    QString pasvHost; // host named in the passive reply; empty = ours
    quint16 pasvPort = 0; // passive port; 0 = any
    QByteArray pasvReply; // sent instead of a proper passive reply when set
    RetrMode retrMode = RetrNormal;
    qint64 dropAfter = 0;
    qint64 paceBytes = 16 * 1024;
    AborMode aborMode = AborTwoReplies;
    bool announceSize = true;
    // When not negative, RETR sends this many bytes (the file repeated)
    // whatever SIZE said.
    qint64 serveBytes = -1;
    QMap<QString, QByteArray> files; // by name, in the directory "Data"
    QByteArray listing; // sent for LIST

    QStringList commands; // every command received, in order
    qint64 floodSent = 0; // bytes of the flood written
    bool controlClosedByPeer = false;

    void sendRaw(const QByteArray& bytes);

signals:
    void commandReceived(const QString& line);

private:
    void onNewConnection();
    void onReadyRead();
    void handle(const QString& verb, const QString& arg);
    void reply(const QByteArray& text);
    void openPassive();
    void withDataConnection(const std::function<void(QTcpSocket*)>& f);
    void pump();
    void flood();
    void sendPaced(QTcpSocket* s, QByteArray body, qint64 left);

    QTcpServer m_control;
    QTcpServer m_passive;
    QPointer<QTcpSocket> m_session;
    QPointer<QTcpSocket> m_data;
    std::function<void(QTcpSocket*)> m_onData;
    QByteArray m_in;
    QByteArray m_out;
    QTimer m_trickleTimer;
    QTimer m_floodTimer;
    QString m_cwd;
    bool m_transferRunning = false; // RETR or a paced LIST answered 150, final reply not sent
};
