// SPDX-License-Identifier: MIT
#include "peldiagnostics.h"
#include "nevstreamchunkwriter.h"
#include "nevstreamcontroller.h"
#include "nevstreamframe.h"
#include "fakestreamrecorder.h"
#include "streamsignallog.h"

#include <QTcpServer>
#include <QThread>
#include <QTcpSocket>
#include <QtTest>

#include <iostream>
#include <sstream>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The controller's own wording, compared literally: a change of these texts there has to be
// repeated here.
const QString STARTED = "status Stream started, waiting for data...";
const QString LOST = "error The stream connection has been lost!";

// A controller streaming from a fake recorder on loopback, with its
// signals written down.
struct StreamRig
{
    // The order of these members matters: the controller needs the recorder's port, and the log
    // needs the controller, so each must be built after the one it uses.
    FakeStreamRecorder rec;
    NevStreamController c {rec.port()};
    StreamSignalLog log {&c};

    StreamRig() { c.setIpAddr("127.0.0.1"); }

    // Starts the stream and waits until the recorder has the connection.
    bool start()
    {
        c.startStream();
        // Waiting this way keeps the event loop running, which both ends need in order to connect,
        // as they live in the same thread.
        return QTest::qWaitFor([this] { return rec.last() != nullptr; }, 5000);
    }
};

QByteArray asArray(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), int(v.size()));
}

// Builds a complete header frame of four chunks: event key, device info, stream status and wave
// setup. Tests recognise it by its time, by serial 1234 and by the rate of 48000.
QByteArray headerFrame(uint32_t time, uint64_t seq)
{
    const uint8_t fw[3] = {1, 0, 0};
    std::vector<uint8_t> p;
    NevStreamChunkWriter::eventKeyV0(p, time, seq);
    NevStreamChunkWriter::deviceInfoV0(p, 5, fw, 1234, -170);
    NevStreamChunkWriter::streamStatus(p, 20, 30, 90, 1, 0, 1);
    NevStreamChunkWriter::wavSetup(p, 48000, 1, 0x03, 1);
    return asArray(NevStreamFrame::build(NevStreamFrame::CODE_EVENT_HEADER, p));
}

// One channel with three bytes per sample, filled with a running pattern so that position can be
// checked: byte i is the low byte of sampleNum + i. The sample number also serves as the sequence
// number in the event key.
QByteArray dataFrame(uint32_t sampleNum, uint16_t samples)
{
    std::vector<uint8_t> s(size_t(samples) * 3);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = uint8_t(sampleNum + i);
    std::vector<uint8_t> p;
    NevStreamChunkWriter::eventKeyV0(p, 1, sampleNum);
    NevStreamChunkWriter::streamData(p, sampleNum, 1, 0x03, samples, s.data());
    return asArray(NevStreamFrame::build(NevStreamFrame::CODE_DATA, p));
}

QByteArray notifyFrame(uint32_t code)
{
    // The code goes out high byte first, so 3 becomes 00 00 00 03.
    const uint8_t p[4] = {uint8_t(code >> 24), uint8_t(code >> 16), uint8_t(code >> 8), uint8_t(code)};
    return asArray(NevStreamFrame::build(NevStreamFrame::CODE_NOTIFY, std::vector<uint8_t>(p, p + 4)));
}

// Both frames carry a two-byte length, high byte first: 0004 for the four payload bytes of the
// start request, and 0000 for the stop request, which has none.
const QByteArray START = QByteArray::fromHex("332A000400000001");
const QByteArray STOP = QByteArray::fromHex("342A0000");

// A port on loopback with nothing listening.
NevPort deadPort()
{
    QTcpServer s;
    // Port 0 lets the system pick a free one. Once the server is closed again, a connection to
    // that port is refused at once.
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 p = s.serverPort();
    s.close();
    return NevPort(p);
}

// A recorder that answers connection requests only once it makes room:
// its one-place accept queue is taken by a filler connection, so the
// kernel drops the controller's request and the controller's kernel asks
// again a second later, as it would over a slow or lossy link.
class LateRecorder
{
public:
    LateRecorder()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The address was zeroed, so the port is 0 and the kernel chooses it. A backlog of 0 is
        // what limits the queue to the single place the filler takes.
        const bool listening = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 0) == 0;
        // The recorder's own listening socket is dropped first, so that its server can take over
        // the one with the short queue.
        rec.server.close();
        // Not listening, the recorder refuses every connection: the test fails.
        if (!listening) {
            ::close(fd);
            return;
        }
        // From here the server owns the descriptor and closes it, so there is no close on this
        // path.
        rec.server.setSocketDescriptor(fd);
        // This must come before the event loop runs again. Otherwise the server would accept the
        // filler and free the place in the queue.
        rec.server.pauseAccepting();
        m_filler.connectToHost(QHostAddress::LocalHost, rec.port());
        // The kernel completes the handshake without the server accepting, so the filler counts as
        // connected while it still sits in the queue.
        m_filler.waitForConnected(2000);
    }

    // Tests check this first, because with a free queue the controller would connect at once and
    // the delay would not be tested.
    bool filled() const { return m_filler.state() == QAbstractSocket::ConnectedState; }
    // Takes the filler off the queue; the next request gets through.
    void makeRoom() { rec.server.resumeAccepting(); }

    // Once room is made, the filler is peer 0 here and the controller's connection, if it comes
    // through, is peer 1.
    FakeStreamRecorder rec;

private:
    QTcpSocket m_filler;
};

} // namespace

// Drives the controller over real loopback sockets and compares the full list of signals, so an
// extra, missing or misplaced one fails a test. Fixed waits appear where the point is that nothing
// more happens.
class TestNevStreamController : public QObject
{
    Q_OBJECT

private slots:
    void startSendsStartFrame();
    void headerThenDataInOneRead();
    void frameSplitAcrossReads();
    void notification_data();
    void notification();
    void stopGivesStoppedThenDisconnected();
    void droppedConnection();
    void nothingListening_data();
    void nothingListening();
    void lateAnswerStreams();
    void stopWhileConnecting();
    void stopWithoutSocket();
    void startTwiceOpensSecondConnection();
    void restartDropsHalfFrame();
    void stopFromDataSlot();
    void signalsCrossThreads();
};

void TestNevStreamController::startSendsStartFrame()
{
    FakeStreamRecorder rec;
    NevStreamController c(rec.port());
    QCOMPARE(c.port(), rec.port());
    StreamSignalLog log(&c);
    c.setIpAddr("127.0.0.1");
    c.startStream();
    // The flag is set as soon as the start is asked for, before the connection is up.
    QVERIFY(c.isStreaming());
    QTRY_COMPARE(log.lines, (QStringList {STARTED, "streamStarted"}));
    // value(0) gives an empty array while nothing has arrived, so the retry needs no check of the
    // size.
    QTRY_COMPARE(rec.received.value(0), START);
}

void TestNevStreamController::headerThenDataInOneRead()
{
    StreamRig rig;
    QVERIFY(rig.start());
    rig.rec.send(headerFrame(1000, 0) + dataFrame(0, 476) + dataFrame(476, 10));
    // Two lines come from starting and three from the frames sent as one block, which the
    // controller has to take apart.
    QTRY_COMPARE(rig.log.lines.size(), 5);
    QCOMPARE(rig.log.lines.mid(2), (QStringList {"eventHeader", "streamData", "streamData"}));
    QCOMPARE(rig.log.headers[0]->eventKey()->timeStamp(), 1000u);
    QCOMPARE(int(rig.log.headers[0]->deviceInfoChunks()[0]->serialNo()), 1234);
    QCOMPARE(rig.log.headers[0]->streamSetupChunk().wavSetup()->sampleRate(), 48000u);
    QCOMPARE(rig.log.data[1]->data()->sampleNum(), 476u);
    // Ten samples of three bytes make 30. The last byte is 476 + 29 = 505, which is 249 in one
    // byte, so a wrong offset or length would show.
    QCOMPARE(int(rig.log.data[1]->data()->dataSize()), 30);
    QCOMPARE(int(rig.log.data[1]->data()->data()[29]), (476 + 29) & 0xFF);
}

void TestNevStreamController::frameSplitAcrossReads()
{
    StreamRig rig;
    QVERIFY(rig.start());

    const QByteArray f = dataFrame(7, 100);
    // The first piece ends inside the leading code and length bytes, and the second inside the
    // payload, whose samples alone take 300 bytes. The controller must cope with not yet knowing
    // the length and with waiting for the rest.
    const int cuts[] = {0, 3, 150, int(f.size())};
    for (int i = 0; i < 3; ++i) {
        // Checked before each piece is sent: an incomplete frame must not produce a signal.
        QCOMPARE(rig.log.data.size(), size_t(0));
        rig.rec.send(f.mid(cuts[i], cuts[i + 1] - cuts[i]));
        // Let the piece arrive on its own before sending the next.
        QTest::qWait(50);
    }
    QTRY_COMPARE(rig.log.data.size(), size_t(1));
    QCOMPARE(rig.log.data[0]->data()->sampleNum(), 7u);
    QTest::qWait(50);
    // A second line would mean that the finished frame had stayed in the buffer and was read
    // again.
    QCOMPARE(rig.log.lines.count("streamData"), 1);
}

void TestNevStreamController::notification_data()
{
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0u << "No error.";
    QTest::newRow("1") << 1u << "No streaming connection availaible on this port.";
    QTest::newRow("3") << 3u << "Stream is stopped.";
    QTest::newRow("5") << 5u << "Device is logging, could not start stream.";
    // Stands for codes without a text of their own, which must fall back to a general message.
    QTest::newRow("9") << 9u << "Unknown Stream Error.";
}

void TestNevStreamController::notification()
{
    QFETCH(uint, code);
    QFETCH(QString, text);
    StreamRig rig;
    QVERIFY(rig.start());
    rig.rec.send(notifyFrame(code));
    QTRY_COMPARE(rig.log.lines.size(), 6);
    // A notification reports the stop twice, once before the status text and once after the
    // notification itself. Consumers must therefore accept a repeated streamStopped.
    QCOMPARE(rig.log.lines.mid(2),
        (QStringList {"streamStopped", "status " + text, QString("streamNotify %1").arg(code), "streamStopped"}));
    // The connection is still open after a notification, so the controller goes on counting as
    // streaming until the recorder hangs up.
    QVERIFY(rig.c.isStreaming());

    // The recorder hanging up afterwards is reported as a lost connection.
    rig.rec.last()->disconnectFromHost();
    QTRY_COMPARE(rig.log.lines.size(), 7);
    QCOMPARE(rig.log.lines.last(), LOST);
    QVERIFY(!rig.c.isStreaming());
}

void TestNevStreamController::stopGivesStoppedThenDisconnected()
{
    StreamRig rig;
    QVERIFY(rig.start());
    rig.rec.send(headerFrame(5, 0));
    QTRY_COMPARE(rig.log.headers.size(), size_t(1));

    rig.c.stopStream();
    // The flag falls at once, while closing the connection and announcing it take the event loop.
    QVERIFY(!rig.c.isStreaming());
    QTRY_COMPARE(rig.rec.last()->state(), QAbstractSocket::UnconnectedState);
    QTest::qWait(50);
    QCOMPARE(rig.log.lines, (QStringList {STARTED, "streamStarted", "eventHeader", "streamStopped", "disconnected"}));
    // The stop frame must be sent before the socket closes. Receiving it in full shows that the
    // close did not cut it off.
    QCOMPARE(rig.rec.received.value(0), START + STOP);
}

void TestNevStreamController::droppedConnection()
{
    StreamRig rig;
    QVERIFY(rig.start());
    // One whole frame followed by the first 20 bytes of another. The fragment must not turn into
    // data when the connection breaks.
    rig.rec.send(dataFrame(0, 10) + dataFrame(10, 10).left(20));
    // Waiting for the first frame before the abort makes sure it has been read, since a hard reset
    // can throw away bytes still on the way.
    QTRY_COMPARE(rig.log.data.size(), size_t(1));
    rig.rec.last()->abort();
    QTRY_COMPARE(rig.log.lines.last(), LOST);
    QCOMPARE(rig.log.lines, (QStringList {STARTED, "streamStarted", "streamData", LOST}));
    QVERIFY(!rig.c.isStreaming());

    // A later stop has no socket left to close.
    std::stringstream out;
    // The previous stream is remembered and put back before out goes out of scope, so that later
    // diagnostics do not write to a destroyed stream.
    std::ostream& old = PelDiagnostics::out();
    PelDiagnostics::setStream(out);
    rig.c.stopStream();
    PelDiagnostics::setStream(old);
    // A stop is confirmed even without a socket, but no "disconnected" line follows, as there is
    // nothing to disconnect.
    QCOMPARE(rig.log.lines.last(), QString("streamStopped"));
    QCOMPARE(QString::fromStdString(out.str()), QString("Socket is null or not open\n"));
}

void TestNevStreamController::nothingListening_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("text");
    QTest::newRow("refused") << false << QString();
    QTest::newRow("no answer within the time-out") << true << "Socket operation timed out";
}

void TestNevStreamController::nothingListening()
{
    QFETCH(bool, silent);
    QFETCH(QString, text);
    LateRecorder late;
    QVERIFY(late.filled());
    // The two rows fail differently: a closed port refuses straight away, whereas the full queue
    // gives no reply and leaves it to the controller's own time-out.
    NevStreamController c(silent ? late.rec.port() : deadPort());
    // Well below the second that the kernel waits before asking again, so the controller gives up
    // before a repeat could get through.
    c.setConnectTimeoutMs(300);
    QCOMPARE(c.connectTimeoutMs(), 300);
    StreamSignalLog log(&c);
    c.setIpAddr("127.0.0.1");
    std::stringstream out;
    std::ostream& old = PelDiagnostics::out();
    PelDiagnostics::setStream(out);
    c.startStream();
    QTRY_COMPARE(log.lines.size(), 2);
    PelDiagnostics::setStream(old);
    // The stop comes before the error, the reverse of what one might expect.
    QCOMPARE(log.lines[0], QString("streamStopped"));
    QVERIFY(log.lines[1].startsWith("error "));
    // Skips the six characters of "error " to get the bare socket text, which the diagnostics must
    // repeat word for word.
    const QString socketText = log.lines[1].mid(6);
    QVERIFY(!socketText.isEmpty());
    // The wording of a refusal is Qt's and may vary, so that row is merely required to have some
    // text.
    if (!text.isEmpty())
        QCOMPARE(socketText, text);
    QCOMPARE(QString::fromStdString(out.str()), "Socket Error: " + socketText + "\n");
    QVERIFY(!c.isStreaming());
    if (silent) {
        // A connect given up stays given up, even once the recorder makes room.
        late.makeRoom();
        // Long enough to cover the kernel's repeat after a second, which would now be accepted if
        // the socket were still trying.
        QTest::qWait(1200);
        QCOMPARE(log.lines.size(), 2);
        // The one peer is the filler. A second would be the abandoned connection coming through
        // after all.
        QCOMPARE(late.rec.peers.size(), 1);
    }
}

// The first connection request goes unanswered, as on a slow or lossy
// link: the stream must still open, without holding up the event loop.
void TestNevStreamController::lateAnswerStreams()
{
    LateRecorder late;
    QVERIFY(late.filled());
    NevStreamController c(late.rec.port());
    // The default must be longer than the one-second repeat, or this start would end in a
    // time-out.
    QCOMPARE(c.connectTimeoutMs(), int(NevStreamController::DEFAULT_CONNECT_TIMEOUT_MS));
    StreamSignalLog log(&c);
    c.setIpAddr("127.0.0.1");
    c.startStream();
    QVERIFY(c.isStreaming());
    // startStream returns with the request still open, and even the status line waits for the
    // connection.
    QVERIFY(log.lines.isEmpty());
    // Room is made after the first request was dropped but before the repeat at about one second,
    // so it is the repeat that succeeds.
    QTimer::singleShot(600, [&late] { late.makeRoom(); });
    QTRY_COMPARE_WITH_TIMEOUT(late.rec.peers.size(), 2, 5000);
    // Index 1 is the controller's connection, as the filler took index 0.
    QTRY_COMPARE(late.rec.received.value(1), START);
    late.rec.send(dataFrame(3, 8));
    QTRY_COMPARE(log.data.size(), size_t(1));
    QCOMPARE(log.lines, (QStringList {STARTED, "streamStarted", "streamData"}));
    QVERIFY(c.isStreaming());
}

// Stopping before the connection settled: nothing of it may follow.
void TestNevStreamController::stopWhileConnecting()
{
    LateRecorder late;
    QVERIFY(late.filled());
    NevStreamController c(late.rec.port());
    StreamSignalLog log(&c);
    c.setIpAddr("127.0.0.1");
    c.startStream();
    // Lets the first request go out and be dropped, so the stop arrives in the middle of
    // connecting.
    QTest::qWait(100);
    c.stopStream();
    late.makeRoom();
    // Waits past the kernel's repeat, which would find room now. With the attempt cancelled, the
    // filler stays the only peer.
    QTest::qWait(1300);
    // No connection was ever announced, so no "disconnected" may be reported either.
    QCOMPARE(log.lines, QStringList {"streamStopped"});
    QVERIFY(!c.isStreaming());
    QCOMPARE(late.rec.peers.size(), 1);
}

// Stopping a controller that was never started is harmless: it confirms the stop and writes a
// diagnostic line, the same as after a lost connection.
void TestNevStreamController::stopWithoutSocket()
{
    NevStreamController c(PORT_STREAM);
    StreamSignalLog log(&c);
    std::stringstream out;
    std::ostream& old = PelDiagnostics::out();
    PelDiagnostics::setStream(out);
    c.stopStream();
    PelDiagnostics::setStream(old);
    QCOMPARE(log.lines, QStringList {"streamStopped"});
    QCOMPARE(QString::fromStdString(out.str()), QString("Socket is null or not open\n"));
}

void TestNevStreamController::startTwiceOpensSecondConnection()
{
    StreamRig rig;
    rig.c.startStream();
    QTRY_COMPARE(rig.log.lines.count("streamStarted"), 1);
    // There is no stop in between, so the controller itself has to let go of the first connection.
    rig.c.startStream();
    QTRY_COMPARE(rig.rec.peers.size(), 2);
    // The first connection is closed, silently for the controller.
    QTRY_COMPARE(rig.rec.peers[0]->state(), QAbstractSocket::UnconnectedState);
    QTRY_COMPARE(rig.rec.received.value(1), START);
    rig.rec.send(dataFrame(42, 5));
    QTRY_COMPARE(rig.log.data.size(), size_t(1));
    // Sample number 42 shows that data from the new connection gets through.
    QCOMPARE(rig.log.data[0]->data()->sampleNum(), 42u);
    QVERIFY(rig.c.isStreaming());
    // The replaced connection leaves no "streamStopped", "disconnected" or error line. A listener
    // sees just a second start.
    QCOMPARE(rig.log.lines, (QStringList {STARTED, "streamStarted", STARTED, "streamStarted", "streamData"}));
}

void TestNevStreamController::restartDropsHalfFrame()
{
    StreamRig rig;
    QVERIFY(rig.start());
    // The samples alone take 400 * 3 = 1200 bytes, so 600 is less than half a frame. If these
    // bytes outlived the restart, the new header would be taken for the missing rest and be lost.
    rig.rec.send(dataFrame(0, 400).left(600));
    QTest::qWait(50);
    rig.c.stopStream();

    rig.c.startStream();
    QTRY_COMPARE(rig.rec.peers.size(), 2);
    rig.rec.send(headerFrame(77, 0) + dataFrame(0, 4));
    QTRY_COMPARE(rig.log.data.size(), size_t(1));
    QCOMPARE(rig.log.headers.size(), size_t(1));
    // Time 77 identifies the header as the one sent over the second connection.
    QCOMPARE(rig.log.headers[0]->eventKey()->timeStamp(), 77u);
}

// A consumer may stop the stream from its data slot; nothing of the old
// connection may reach it afterwards.
void TestNevStreamController::stopFromDataSlot()
{
    FakeStreamRecorder rec;
    NevStreamController c(rec.port());
    StreamSignalLog log(&c);
    // The log was connected earlier, so it notes the data before this slot stops the stream. The
    // stop then runs inside the controller's own signal, while further frames may be waiting in
    // its buffer.
    QObject::connect(&c, &NevStreamController::streamData, &c, [&c] { c.stopStream(); });
    c.setIpAddr("127.0.0.1");
    c.startStream();
    QTRY_VERIFY(rec.last());
    rec.send(dataFrame(0, 10) + dataFrame(10, 10) + dataFrame(20, 10));
    // Three frames were sent together, but the stop during the first must discard the other two.
    QTRY_COMPARE(log.data.size(), size_t(1));
    QTRY_COMPARE(rec.last()->state(), QAbstractSocket::UnconnectedState);
    QTest::qWait(50);
    QCOMPARE(log.lines, (QStringList {STARTED, "streamStarted", "streamData", "streamStopped", "disconnected"}));
}

// Array controllers run their stream controllers on a thread of their own;
// the payloads must reach the consumer's thread through queued signals.
void TestNevStreamController::signalsCrossThreads()
{
    FakeStreamRecorder rec;
    QThread worker;
    // Created without a parent, since Qt does not move an object that has one to another thread.
    auto* c = new NevStreamController(rec.port());
    c->setIpAddr("127.0.0.1");
    c->moveToThread(&worker);
    // The controller must be deleted in its own thread. Qt still handles this deferred deletion as
    // the thread finishes.
    QObject::connect(&worker, &QThread::finished, c, &QObject::deleteLater);

    // This object lives in the test's thread. Using it as the context makes Qt queue the calls, so
    // the slots run here and can fill the local vectors without a lock.
    QObject receiver;
    std::vector<std::shared_ptr<NevStreamEventHeaderPayload>> headers;
    std::vector<std::shared_ptr<NevStreamDataPayload>> data;
    std::vector<std::shared_ptr<NevStreamNotifyPayload>> notes;
    bool onOwnThread = true;
    QObject::connect(
        c, &NevStreamController::eventHeader, &receiver, [&](std::shared_ptr<NevStreamEventHeaderPayload> h) {
            onOwnThread = onOwnThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            headers.push_back(h);
        });
    QObject::connect(c, &NevStreamController::streamData, &receiver,
        [&](std::shared_ptr<NevStreamDataPayload> d) { data.push_back(d); });
    QObject::connect(c, &NevStreamController::streamNotify, &receiver,
        [&](std::shared_ptr<NevStreamNotifyPayload> n) { notes.push_back(n); });
    worker.start();
    // Posts the call to the worker, so that the socket is created and used in the thread the
    // controller lives in.
    QMetaObject::invokeMethod(c, [c] { c->startStream(); });
    QTRY_VERIFY(rec.last());
    rec.send(headerFrame(9, 0) + dataFrame(0, 20) + notifyFrame(3));
    // The notification was sent last and queued calls keep their order, so once it is here the
    // header and the data must be too.
    QTRY_COMPARE(notes.size(), size_t(1));
    QCOMPARE(headers.size(), size_t(1));
    QCOMPARE(data.size(), size_t(1));
    QVERIFY(onOwnThread);
    QCOMPARE(headers[0]->eventKey()->timeStamp(), 9u);
    QCOMPARE(int(data[0]->data()->numSamples()), 20);
    QCOMPARE(notes[0]->errorCode(), 3u);
    worker.quit();
    // The thread must have ended before the locals go, because destroying a running QThread aborts
    // the program.
    worker.wait();
}

// Sets up a QCoreApplication, which provides the event loop the sockets and queued signals need,
// without a display.
QTEST_GUILESS_MAIN(TestNevStreamController)
#include "tst_nevstreamcontroller.moc"
