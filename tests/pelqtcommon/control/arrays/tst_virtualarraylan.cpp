// SPDX-License-Identifier: MIT
// The virtual array on the finder side of the private LAN, simulated
// recorders on the other: discovery finds the members, the command channel
// takes the shared settings, the streams run into the merger.

#include "recsimrunner.h"
#include "stdoutcapture.h"

#include "nevwavgaintag.h"
#include "pelmetatypes.h"
#include "pelvirtualarraycontroller.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The address of the n-th simulated recorder as text, the form the simulator's JSON takes. Each
// recorder and the hub use an n of their own.
QString fleetIp(int n)
{
    return RecSimRunner::fleetAddress(n).toString();
}

// Serials of the members that reported ready. Repeated signals from one member count once, so the
// result can be compared with the expected members whatever the order or number of replies.
QSet<int> readySerials(const QSignalSpy& ready)
{
    QSet<int> out;
    for (const auto& args : ready)
        out << args.at(0).value<NevDevice>().serial();
    return out;
}

} // namespace

// One simulator serves all the tests, so its state outlives each array: setups add up and streams
// of an earlier test may still be closing. The tests therefore compare setup counts before and
// after, and wait for the open streams to reach the number they need.
class tst_VirtualArrayLan : public QObject
{
    Q_OBJECT

private:
    RecSimRunner sim;
    // 1234 and 1490 share their low byte; 3000 is listed but of another
    // type; 5555 answers but is not listed; 101 is a hub's unit and streams
    // with array headers.
    const QList<uint16_t> members {1234, 1490, 3000, 101};

    // Sends a command to the simulator and reads a number from its answer. Without a field the
    // whole answer is the number; with one, the digits after "field=" are taken, so "jobsetups=7"
    // gives 7. A failed command or a missing field gives -1, which no real count can be.
    int simCount(const QString& command, const QString& field = QString())
    {
        QString answer;
        if (!sim.command(command, &answer))
            return -1;
        if (field.isEmpty())
            return answer.trimmed().toInt();
        const auto m = QRegularExpression(field + "=(\\d+)").match(answer);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }

    // A running total for the whole simulator, of use only as a difference between two calls.
    int jobSetups() { return simCount("control-stats", "jobsetups"); }

    // Sums the streams of the three members that are expected to join, so 3 means one each and 0
    // means all are closed.
    int openStreams()
    {
        int total = 0;
        for (uint16_t s : {1234, 1490, 101})
            total += simCount(QStringLiteral("stream count %1").arg(s));
        return total;
    }

private slots:
    void initTestCase()
    {
        // Skipping here skips the whole class, as none of the tests can run without the network.
        if (!RecSimRunner::lanAvailable())
            QSKIP("needs the private LAN (declared LAN in CMake)");
        registerPelMetaTypes();
        const QJsonObject stream {{"streamRate", 8000}, {"streamBits", 24}};
        // Each call starts from a copy of the common stream format, so the recorders differ only
        // in serial, type and address.
        auto recorder = [&](int serial, int type, int n) {
            QJsonObject o = stream;
            o.insert("serial", serial);
            o.insert("type", type);
            o.insert("ip", fleetIp(n));
            return o;
        };
        sim.addRecorder(recorder(1234, 5, 0));
        sim.addRecorder(recorder(1490, 5, 1));
        sim.addRecorder(recorder(3000, 7, 2));
        sim.addRecorder(recorder(5555, 5, 3));
        sim.addRecorder(recorder(101, 5, 4));
        // The hub's own serial, 77, is not among the members; only its unit 101 is. The unit is
        // also added as a recorder of its own just above.
        sim.addRecorder({{"serial", 77}, {"type", 8}, {"ip", fleetIp(5)}, {"units", QJsonArray {101}}});
        QVERIFY2(sim.start(), qPrintable(sim.errorString() + sim.log()));
    }

    void membersJoinAndStream()
    {
        PelVirtualArrayController array;
        array.setDevices(members);
        JobSettingsMap settings = array.jobSettings();
        settings[TAG_WAV_GAIN] = std::make_shared<NevWavGainTag>(12u);
        array.setJobSettings(settings);
        QSignalSpy ready(&array, &PelVirtualArrayController::deviceReady);
        // Read before the array connects, so that setups from other tests drop out of the
        // difference.
        const int setupsBefore = jobSetups();

        // The hub unit's headers, as they reach this thread.
        QList<std::shared_ptr<NevStreamEventHeaderPayload>> unitHeaders;
        QPointer<NevStreamController> watched;
        // A stream controller does not exist until its member has joined, so its headers can only
        // be hooked up when streams are about to start. The signal may come for another member
        // first, when 101 still gives null, or again later; watched keeps the second connection
        // from being made.
        connect(&array, &PelVirtualArrayController::requestStartStreams, this, [&] {
            NevStreamController* s = array.streamController(101);
            if (s && watched != s) {
                watched = s;
                // With this as context the headers are queued from the stream thread to the test's
                // thread, so unitHeaders is touched by one thread alone and needs no lock.
                connect(s, &NevStreamController::eventHeader, this,
                    [&](std::shared_ptr<NevStreamEventHeaderPayload> h) { unitHeaders << h; });
            }
        });

        StdoutCapture capture;
        array.connectAllDevices();
        // The printed line and the queued header reach the test by different ways, so the wait
        // asks for both.
        const bool allHeaders = QTest::qWaitFor(
            [&] {
                const QByteArray& out = capture.text();
                return out.contains("Event Header received from 1234\n") &&
                    out.contains("Event Header received from 1490\n") &&
                    out.contains("Event Header received from 101\n") && !unitHeaders.isEmpty();
            },
            15000);
        const QByteArray out = capture.finish();
        QVERIFY2(allHeaders, out.right(2000).constData());

        QCOMPARE(readySerials(ready), (QSet<int> {1234, 1490, 101}));
        // Looked at after the members' headers came in, when a wrongly admitted recorder would
        // have had the same time to print its own.
        QVERIFY(!out.contains("received from 3000") && !out.contains("received from 5555"));
        QVERIFY(!array.deviceController(3000) && !array.deviceController(5555));
        QVERIFY(!array.streamController(3000) && !array.streamController(5555));
        // One setup for each of the three members. A fourth would mean that 3000 or 5555 had been
        // sent the settings.
        QCOMPARE(jobSetups() - setupsBefore, 3);

        // Each member confirmed the shared settings, the gain among them.
        for (const auto& args : ready) {
            const NevDevice d = args.at(0).value<NevDevice>();
            const auto gain = d.jobSettings().find(TAG_WAV_GAIN);
            QVERIFY(gain != d.jobSettings().end());
            QCOMPARE(std::dynamic_pointer_cast<NevWavGainTag>(gain->second)->value(), 12u);
        }

        // The hub's unit streams as an array member.
        const auto h = unitHeaders.first();
        QVERIFY(h->isArray());
        QCOMPARE(h->arrayMasterInfo()->channel(), uint8_t(0xFF));
        // The header names the unit itself, 101, and not the hub it belongs to.
        QCOMPARE(h->deviceInfoChunks().front()->serialNo(), uint16_t(101));

        // Three threads, each crossing queued.
        QCOMPARE(array.streamController(1234)->thread(), array.streamThread());
        QCOMPARE(array.streamController(1490)->thread(), array.streamThread());
        QCOMPARE(array.merger()->thread(), array.mergerThread());
        QVERIFY(array.streamThread() != QThread::currentThread() && array.mergerThread() != QThread::currentThread());
    }

    // A second search finds the same members again. They must get their settings once more, but
    // through the controllers they already have.
    void secondReplyResendsSettings()
    {
        PelVirtualArrayController array;
        array.setDevices(members);
        QSignalSpy ready(&array, &PelVirtualArrayController::deviceReady);
        array.connectAllDevices();
        // Three members give three signals per search, so the second search is complete at six.
        QVERIFY(QTest::qWaitFor([&] { return ready.count() >= 3; }, 10000));
        const auto first1234 = array.deviceController(1234);
        const auto first1490 = array.deviceController(1490);
        // Taken after all three reported ready, so that no setup of the first round falls into the
        // difference.
        const int setupsBefore = jobSetups();

        array.connectAllDevices();
        QVERIFY(QTest::qWaitFor([&] { return ready.count() >= 6; }, 10000));
        QCOMPARE(jobSetups() - setupsBefore, 3);
        QCOMPARE(array.deviceController(1234), first1234);
        QCOMPARE(array.deviceController(1490), first1490);
    }

    void streamDisabledGivesReadyOnly()
    {
        // Streams of the previous test's array may still be closing in the simulator, and would
        // spoil the zero expected at the end.
        QVERIFY(QTest::qWaitFor([&] { return openStreams() == 0; }, 5000));
        PelVirtualArrayController array;
        array.setDevices(members);
        array.setStreamEnabled(PORT_STREAM, false);
        QSignalSpy ready(&array, &PelVirtualArrayController::deviceReady);
        QSignalSpy starts(&array, &PelVirtualArrayController::requestStartStreams);
        array.connectAllDevices();
        QVERIFY(QTest::qWaitFor([&] { return ready.count() >= 3; }, 10000));
        // Leaves time for a stream that should not start; the three ready signals alone do not
        // rule it out.
        QTest::qWait(300);
        QCOMPARE(readySerials(ready), (QSet<int> {1234, 1490, 101}));
        QCOMPARE(starts.count(), 0);
        QVERIFY(!array.streamController(1234));
        QCOMPARE(openStreams(), 0);
    }

    void destructionClosesStreams()
    {
        auto array = std::make_unique<PelVirtualArrayController>();
        array->setDevices(members);
        QSignalSpy ready(array.get(), &PelVirtualArrayController::deviceReady);
        array->connectAllDevices();
        // Asks the simulator and not the ready signals, since a member reports ready even when no
        // stream is opened, as the test before this one shows.
        QVERIFY(QTest::qWaitFor([&] { return openStreams() == 3; }, 10000));
        QPointer<NevStreamController> s = array->streamController(1234);
        QVERIFY(s);

        QElapsedTimer timer;
        timer.start();
        array.reset();
        // Bounds the time the destructor may take to stop the threads.
        QVERIFY(timer.elapsed() < 5000);
        QVERIFY(s.isNull());
        // The simulator notices the closed connections in its own time, so its count is polled.
        QVERIFY(QTest::qWaitFor([&] { return openStreams() == 0; }, 5000));
    }
};

QTEST_GUILESS_MAIN(tst_VirtualArrayLan)
#include "tst_virtualarraylan.moc"
