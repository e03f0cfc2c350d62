// SPDX-License-Identifier: MIT
#include "fakeftpserver.h"

#include <memory>

// Answers FTP commands for one control session at a time and moves file and listing data over a
// second connection accepted on a passive listener. onReadyRead cuts the input into lines and
// passes each to handle, which answers through reply and gives the data work to
// withDataConnection. That work runs at once when a data connection is up; otherwise it waits in
// m_onData until the passive listener accepts the client. m_transferRunning lets ABOR tell a
// running transfer from none. Everything runs from sockets and timers, so the event loop must be
// spinning.
FakeFtpServer::FakeFtpServer(QObject* parent)
    : QObject(parent)
{
    connect(&m_control, &QTcpServer::newConnection, this, &FakeFtpServer::onNewConnection);
    connect(&m_passive, &QTcpServer::newConnection, this, [this] {
        QTcpSocket* s = m_passive.nextPendingConnection();
        if (m_data)
            m_data->abort();
        m_data = s;
        // One PASV serves one connection. Closing the listener leaves the accepted socket open.
        m_passive.close();
        if (m_onData) {
            // Copied out and cleared before the call, so the work runs for this connection only
            // and can itself register new work.
            auto f = m_onData;
            m_onData = nullptr;
            f(s);
        }
    });
    m_trickleTimer.setInterval(1);
    connect(&m_trickleTimer, &QTimer::timeout, this, &FakeFtpServer::pump);
    // An interval of zero fires on each pass of the event loop; flood holds itself back by looking
    // at the unsent bytes.
    m_floodTimer.setInterval(0);
    connect(&m_floodTimer, &QTimer::timeout, this, &FakeFtpServer::flood);
}

bool FakeFtpServer::listen(const QHostAddress& address, quint16 port)
{
    return m_control.listen(address, port);
}

void FakeFtpServer::onNewConnection()
{
    QTcpSocket* s = m_control.nextPendingConnection();
    if (m_session)
        m_session->abort();
    m_session = s;
    // Without this the system could gather the single bytes of a trickled reply into one packet.
    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_cwd.clear();
    connect(s, &QTcpSocket::readyRead, this, &FakeFtpServer::onReadyRead);
    connect(s, &QTcpSocket::disconnected, this, [this] { controlClosedByPeer = true; });
    if (silent)
        return;
    reply(greeting);
    if (floodControl)
        m_floodTimer.start();
}

void FakeFtpServer::flood()
{
    if (!m_session || m_session->state() != QAbstractSocket::ConnectedState) {
        m_floodTimer.stop();
        return;
    }
    // Only as fast as the peer takes it, so that what was written measures
    // what the peer read.
    if (m_session->bytesToWrite() > 64 * 1024)
        return;
    const QByteArray junk(16 * 1024, 'x');
    m_session->write(junk);
    floodSent += junk.size();
    // An upper bound for a peer that reads without end: the flood stops after 16385 pieces of 16
    // KiB, the first count above 256 MiB.
    if (floodSent > 256 * 1024 * 1024)
        m_floodTimer.stop();
}

void FakeFtpServer::sendRaw(const QByteArray& bytes)
{
    reply(bytes);
}

void FakeFtpServer::reply(const QByteArray& text)
{
    if (!m_session)
        return;
    if (!trickle) {
        m_session->write(text);
        return;
    }
    // Replies queue up behind one another, so two sent in a row still arrive in order.
    m_out += text;
    // A running timer picks up the added bytes by itself; starting it again would only put off the
    // next one.
    if (!m_trickleTimer.isActive())
        m_trickleTimer.start(trickleMs);
}

void FakeFtpServer::pump()
{
    if (!m_session || m_out.isEmpty()) {
        m_trickleTimer.stop();
        return;
    }
    m_session->write(m_out.left(1));
    // Pushes the byte out now, so that it is not joined with the next one in the socket's buffer.
    m_session->flush();
    m_out.remove(0, 1);
}

void FakeFtpServer::onReadyRead()
{
    if (!m_session)
        return;
    // A read may end in the middle of a command. "NOOP\r\nQU" handles NOOP and leaves "QU" in m_in
    // for the next read.
    m_in += m_session->readAll();
    int nl;
    while ((nl = m_in.indexOf("\r\n")) >= 0) {
        const QString line = QString::fromUtf8(m_in.left(nl));
        // The line leaves m_in before it is handled, so clearing m_in for ABOR drops only what
        // came behind it.
        m_in.remove(0, nl + 2);
        commands << line;
        // Emitted before handle, so a directly connected slot can still change the settings this
        // command is answered with.
        emit commandReceived(line);
        // Only the first space separates: "RETR a b.wav" gives the verb RETR and the argument "a
        // b.wav".
        const int sp = line.indexOf(QLatin1Char(' '));
        const QString verb = line.left(sp < 0 ? line.size() : sp).toUpper();
        // Must be tested before handle, which resets m_transferRunning for ABOR.
        if (verb == QLatin1String("ABOR") && m_transferRunning && aborMode == AborLosesWhatFollows)
            m_in.clear();
        handle(verb, sp < 0 ? QString() : line.mid(sp + 1));
    }
}

void FakeFtpServer::openPassive()
{
    // The canned reply goes out as it stands and no listener is opened for it.
    if (!pasvReply.isEmpty()) {
        reply(pasvReply);
        return;
    }
    // A server that is still listening refuses a second listen, so a port left from an unused PASV
    // is closed first.
    m_passive.close();
    m_passive.listen(m_control.serverAddress(), pasvPort);
    // Asked after listen, because with pasvPort 0 the system picks the port.
    const quint16 p = m_passive.serverPort();
    QString host = pasvHost.isEmpty() ? m_control.serverAddress().toString() : pasvHost;
    host.replace(QLatin1Char('.'), QLatin1Char(','));
    // The port travels as two decimal bytes, high one first: 50000 becomes 195,80, as 195 * 256 +
    // 80 = 50000.
    reply(QStringLiteral("227 Entering Passive Mode (%1,%2,%3).\r\n").arg(host).arg(p >> 8).arg(p & 0xFF).toUtf8());
}

// Runs f once the client has connected to the passive port.
void FakeFtpServer::withDataConnection(const std::function<void(QTcpSocket*)>& f)
{
    // The client may connect before or after its transfer command. A socket still closing from the
    // last transfer fails this test, so the new connection is waited for.
    if (m_data && m_data->state() == QAbstractSocket::ConnectedState) {
        QTcpSocket* s = m_data;
        f(s);
        return;
    }
    // There is room for one piece of work; a later call replaces one that is still waiting.
    m_onData = f;
}

void FakeFtpServer::handle(const QString& verb, const QString& arg)
{
    if (verb == QLatin1String("USER")) {
        reply(refuseLogin ? "530 Login incorrect.\r\n" : "331 Please specify the password.\r\n");
    } else if (verb == QLatin1String("PASS")) {
        reply(refuseLogin ? "530 Login incorrect.\r\n" : "230 Login successful.\r\n");
    } else if (verb == QLatin1String("CWD")) {
        if (arg == QLatin1String("Data") || arg == QLatin1String("/Data")) {
            m_cwd = QStringLiteral("Data");
            reply("250 Directory successfully changed.\r\n");
        } else {
            reply("550 Failed to change directory.\r\n");
        }
    } else if (verb == QLatin1String("TYPE")) {
        reply("200 Switching mode.\r\n");
    } else if (verb == QLatin1String("SIZE")) {
        if (announceSize && files.contains(arg))
            reply("213 " + QByteArray::number(files[arg].size()) + "\r\n");
        else
            reply("550 Could not get file size.\r\n");
    } else if (verb == QLatin1String("PASV")) {
        openPassive();
    } else if (verb == QLatin1String("LIST")) {
        reply("150 Here comes the directory listing.\r\n");
        withDataConnection([this](QTcpSocket* s) {
            if (listingLineMs <= 0) {
                s->write(listing);
                // Closes only after the written bytes have gone out. The 226 does not wait for
                // that and can overtake the data.
                s->disconnectFromHost();
                reply("226 Directory send OK.\r\n");
                return;
            }
            // As a child of the socket the timer goes when the socket does.
            auto* pace = new QTimer(s);
            // Shared, because the lambda takes lines off the list from one tick to the next.
            auto lines = std::make_shared<QList<QByteArray>>(listing.split('\n'));
            m_transferRunning = true;
            connect(pace, &QTimer::timeout, s, [this, s, pace, lines] {
                if (s->state() != QAbstractSocket::ConnectedState) {
                    pace->stop(); // aborted, and answered as such
                    return;
                }
                if (lines->isEmpty()) {
                    pace->stop();
                    s->disconnectFromHost();
                    m_transferRunning = false;
                    reply("226 Directory send OK.\r\n");
                    return;
                }
                const QByteArray line = lines->takeFirst();
                // A listing that ends in a line feed splits into a last empty piece, which is
                // skipped here.
                if (!line.isEmpty())
                    s->write(line + '\n');
            });
            pace->start(listingLineMs);
        });
    } else if (verb == QLatin1String("RETR")) {
        if (!files.contains(arg)) {
            reply("550 Failed to open file.\r\n");
            return;
        }
        QByteArray body = files[arg];
        // Repeats the file and cuts it to length: 1000 bytes with serveBytes 2500 become three
        // copies, cut to 2500. RetrPaced repeats while sending instead, without building the whole
        // body in memory.
        if (serveBytes >= 0 && retrMode != RetrPaced) {
            QByteArray served;
            while (served.size() < serveBytes)
                served += body.isEmpty() ? QByteArray(1024, 'x') : body;
            body = served.left(int(serveBytes));
        }
        reply("150 Opening BINARY mode data connection.\r\n");
        m_transferRunning = true;
        // The body is captured by value, since this may run long after handle has returned.
        // retrMode is read when the data connection is there, not when RETR came.
        withDataConnection([this, body](QTcpSocket* s) {
            switch (retrMode) {
            case RetrNormal:
                s->write(body);
                s->disconnectFromHost();
                m_transferRunning = false;
                reply("226 Transfer complete.\r\n");
                break;
            case RetrStall:
                // The data connection stays open and m_transferRunning stays set, so a later ABOR
                // counts as stopping a transfer.
                break;
            case RetrPaced:
                sendPaced(s, body, serveBytes >= 0 ? serveBytes : body.size());
                break;
            default:
                s->write(body.left(int(dropAfter)));
                s->flush();
                // abort throws away unsent bytes, so the first dropAfter bytes get 50 ms to leave.
                QTimer::singleShot(50, s, [this, s] {
                    s->abort();
                    m_transferRunning = false;
                    if (retrMode == RetrDropThen426)
                        reply("426 Failure writing network stream.\r\n");
                    else if (retrMode == RetrDropThen226)
                        reply("226 Transfer complete.\r\n");
                });
                break;
            }
        });
    } else if (verb == QLatin1String("ABOR")) {
        // A paced transfer sees the lost connection on its next tick and ends without a reply,
        // which leaves the answer to ABOR alone.
        if (m_data)
            m_data->abort();
        // Kept aside because the flag is cleared before the answer is chosen.
        const bool running = m_transferRunning;
        m_transferRunning = false;
        if (aborMode == AborHangUp) {
            if (m_session)
                m_session->disconnectFromHost();
        } else if (!running) {
            reply("225 No transfer to ABOR.\r\n");
        } else if (aborMode == AborOneReply) {
            reply("226 Abort done.\r\n");
        } else {
            reply("426 Connection closed; transfer aborted.\r\n");
            reply("226 Abort successful.\r\n");
        }
    } else if (verb == QLatin1String("NOOP")) {
        reply("200 NOOP ok.\r\n");
    } else if (verb == QLatin1String("QUIT")) {
        reply("221 Goodbye.\r\n");
        if (m_session)
            m_session->disconnectFromHost();
    } else {
        reply("502 Command not implemented.\r\n");
    }
}

// Sends left bytes of body, repeated, a piece at a time, so that a client
// can act while the transfer runs.
void FakeFtpServer::sendPaced(QTcpSocket* s, QByteArray body, qint64 left)
{
    // The offset is taken modulo the body size below, which must not be zero.
    if (body.isEmpty())
        body = QByteArray(1024, 'x');
    auto* timer = new QTimer(s);
    auto offset = std::make_shared<qint64>(0);
    connect(timer, &QTimer::timeout, s, [this, s, body, left, offset, timer] {
        if (s->state() != QAbstractSocket::ConnectedState) {
            timer->deleteLater();
            return;
        }
        // Waits while more than four pieces are unsent, so a slow reader slows the transfer and at
        // most about five are buffered.
        if (s->bytesToWrite() > 4 * paceBytes)
            return;
        QByteArray piece;
        // Fills a piece across the end of the body. With a body of 1000, paceBytes 2500 and left
        // 4000, the first tick takes 1000 + 1000 + 500, the second starts at 500 and takes 500 +
        // 1000.
        while (piece.size() < paceBytes && *offset + piece.size() < left) {
            const qint64 at = (*offset + piece.size()) % body.size();
            const qint64 n =
                qMin(qMin(paceBytes - piece.size(), left - *offset - piece.size()), qint64(body.size()) - at);
            piece += body.mid(int(at), int(n));
        }
        *offset += piece.size();
        s->write(piece);
        if (*offset >= left) {
            timer->deleteLater();
            s->disconnectFromHost();
            m_transferRunning = false;
            reply("226 Transfer complete.\r\n");
        }
    });
    timer->start(5);
}
