// SPDX-License-Identifier: MIT
#include "pelvirtualarraycontroller.h"
#include "fakerecorder.h"
#include "stdoutcapture.h"

#include "nevspecloglentag.h"
#include "nevspeclogmodetag.h"
#include "nevwavgaintag.h"
#include "pelmetatypes.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The array's logic against recorders faked on loopback addresses: the
// discovery replies are handed to the controller directly. The same roads
// through real discovery and the simulator are in the LAN test.
class TestPelVirtualArrayController : public QObject
{
    Q_OBJECT

private:
    // Builds the reply discovery would have delivered. The tests pass it straight to
    // handleVantorDevice(), so which recorder answers, with what type and from which address, is
    // decided here and no search runs.
    static std::shared_ptr<NevDevice> found(uint16_t serial, t_eDEVICE_TYPE type, const char* ip)
    {
        return std::make_shared<NevDevice>(serial, type, PelNetHostInfo(QHostAddress(ip).toIPv4Address()));
    }

    // The two recorders of one test. Their addresses must match those given to found(), or the
    // controller would connect where neither listens. A test declares its Fleet ahead of the
    // controller, so that the controller is destroyed first and the recorders outlive its
    // connections. A new Fleet per test also keeps the connection and byte counts from carrying
    // over.
    struct Fleet
    {
        // 1234 and 1490 share their low byte (0xD2).
        FakeRecorder a {1234, "127.0.0.11"};
        FakeRecorder b {1490, "127.0.0.12"};
        bool listen() { return a.listen() && b.listen(); }
    };

    // Reduces the recorded deviceReady signals to the serials in them. A set ignores the order of
    // arrival and folds repeats together, so tests that care how often a member reported use
    // ready.count() instead.
    static QSet<int> serials(const QSignalSpy& ready)
    {
        QSet<int> out;
        for (const auto& args : ready)
            out << args.at(0).value<NevDevice>().serial();
        return out;
    }

private slots:
    // Qt must know a custom argument type before it can queue it between threads or hand it to a
    // QSignalSpy, so this runs ahead of the first test.
    void initTestCase() { registerPelMetaTypes(); }

    // A member's channel is its place in the list given to setDevices(), counted from 1: 77 stands
    // third and gets 3. Zero is the answer for a serial that is not in the list, here 4321.
    void channels()
    {
        PelVirtualArrayController c;
        c.setDevices({1234, 1490, 77});
        QCOMPARE(c.getChannel(1234), uint8_t(1));
        QCOMPARE(c.getChannel(1490), uint8_t(2));
        QCOMPARE(c.getChannel(77), uint8_t(3));
        QCOMPARE(c.getChannel(4321), uint8_t(0));
        QCOMPARE(c.targetDeviceType(), DEV_HYDREL_HF);
        QVERIFY(c.isStreamEnabled());

        // A new controller already holds two settings, length 1 and mode 0. The size is checked
        // before at(), which throws on a missing tag, and the casts are checked before use because
        // they give null for another tag class.
        const JobSettingsMap& initial = c.jobSettings();
        QCOMPARE(initial.size(), size_t(2));
        auto len = std::dynamic_pointer_cast<NevSpecLogLenTag>(initial.at(TAG_SPEC_LOG_LEN));
        auto mode = std::dynamic_pointer_cast<NevSpecLogModeTag>(initial.at(TAG_SPEC_LOG_MODE));
        QVERIFY(len && mode);
        QCOMPARE(len->value(), 1u);
        QCOMPARE(mode->value(), 0u);
    }

    void repliesThatCreateNothing_data()
    {
        QTest::addColumn<int>("serial");
        QTest::addColumn<int>("type");
        QTest::newRow("unlisted serial") << 5555 << int(DEV_HYDREL_HF);
        // 1746 is 0x6D2, so its low byte is 0xD2 like that of both members. A lookup by low byte
        // alone would let it in.
        QTest::newRow("unlisted, same low byte as a member") << (1234 + 512) << int(DEV_HYDREL_HF);
        QTest::newRow("listed, other type") << 1234 << int(DEV_HYDREL_AF);
        QTest::newRow("listed, hub") << 1234 << int(DEV_BASE_CONTROLLER);
    }

    void repliesThatCreateNothing()
    {
        QFETCH(int, serial);
        QFETCH(int, type);
        Fleet fleet;
        QVERIFY(fleet.listen());
        PelVirtualArrayController c;
        c.setDevices({1234, 1490});
        QSignalSpy ready(&c, &PelVirtualArrayController::deviceReady);
        // Whatever the row says, the reply carries recorder a's address, so a connection made in
        // error would be counted in fleet.a.
        c.handleVantorDevice(found(uint16_t(serial), t_eDEVICE_TYPE(type), "127.0.0.11"));
        // A null reply must be ignored as well, leaving no connection and no signal.
        c.handleVantorDevice(nullptr);
        // Something that must not happen cannot be waited for, so the event loop gets a fixed time
        // in which a wrong connection would show up.
        QTest::qWait(300);
        QVERIFY(!c.deviceController(uint16_t(serial)));
        // Asked besides the row's own serial, in case a reply from 1746 were filed under the
        // member that shares its low byte.
        QVERIFY(!c.deviceController(1234));
        QCOMPARE(fleet.a.commandConnections, 0);
        QCOMPARE(ready.count(), 0);
    }

    void membersSharingLowByteBothJoin()
    {
        Fleet fleet;
        QVERIFY(fleet.listen());
        PelVirtualArrayController c;
        c.setDevices({1234, 1490});
        QSignalSpy ready(&c, &PelVirtualArrayController::deviceReady);
        // The capture has to start before the replies go in, since the wait below looks for lines
        // printed once the streams run.
        StdoutCapture capture;
        c.handleVantorDevice(found(1234, DEV_HYDREL_HF, "127.0.0.11"));
        c.handleVantorDevice(found(1490, DEV_HYDREL_HF, "127.0.0.12"));

        // The newline ends each pattern, so that the whole serial must match and not just its
        // leading digits.
        const bool bothHeaders = QTest::qWaitFor(
            [&] {
                const QByteArray& out = capture.text();
                return out.contains("Event Header received from 1234\n") &&
                    out.contains("Event Header received from 1490\n");
            },
            10000);
        const QByteArray out = capture.finish();
        QVERIFY2(bothHeaders, out.constData());

        // Nothing waits from here on: a stream header is the last step of joining, so both members
        // must have reported ready by now.
        QCOMPARE(serials(ready), (QSet<int> {1234, 1490}));
        QVERIFY(c.deviceController(1234) && c.deviceController(1490));
        QVERIFY(c.deviceController(1234) != c.deviceController(1490));
        QCOMPARE(c.deviceController(1490)->device()->serial(), uint16_t(1490));
        // One command connection per recorder is required exactly, while for the streams any
        // number from one up will do.
        QCOMPARE(fleet.a.commandConnections, 1);
        QCOMPARE(fleet.b.commandConnections, 1);
        QVERIFY(fleet.a.streamConnections() >= 1 && fleet.b.streamConnections() >= 1);

        NevStreamController* sa = c.streamController(1234);
        NevStreamController* sb = c.streamController(1490);
        QVERIFY(sa && sb && sa != sb);
        QCOMPARE(sa->ipAddr(), QString("127.0.0.11"));
        QCOMPARE(sb->ipAddr(), QString("127.0.0.12"));
        // Every crossing is between three distinct threads.
        QCOMPARE(sa->thread(), c.streamThread());
        // An object's thread is the one whose event loop runs its queued slots, so these checks
        // fix where stream data and merging are handled.
        QCOMPARE(c.merger()->thread(), c.mergerThread());
        QVERIFY(c.streamThread() != QThread::currentThread());
        QVERIFY(c.mergerThread() != QThread::currentThread());
        QVERIFY(c.streamThread() != c.mergerThread());
        QVERIFY(c.streamThread()->isRunning() && c.mergerThread()->isRunning());
    }

    void secondReplyResendsSettings()
    {
        Fleet fleet;
        QVERIFY(fleet.listen());
        PelVirtualArrayController c;
        c.setDevices({1234});
        // Works on a copy of the defaults and adds the gain to it, which makes the three settings
        // checked further down (2 + 1).
        JobSettingsMap settings = c.jobSettings();
        settings[TAG_WAV_GAIN] = std::make_shared<NevWavGainTag>(12u);
        c.setJobSettings(settings);
        QSignalSpy ready(&c, &PelVirtualArrayController::deviceReady);

        c.handleVantorDevice(found(1234, DEV_HYDREL_HF, "127.0.0.11"));
        QVERIFY(QTest::qWaitFor([&] { return ready.count() == 1; }, 10000));
        const auto first = c.deviceController(1234);
        NevStreamController* stream = c.streamController(1234);
        QVERIFY(first && stream);
        // The member took the settings sent, the gain among them.
        const NevDevice confirmed = ready.at(0).at(0).value<NevDevice>();
        QCOMPARE(confirmed.jobSettings().size(), size_t(3));
        QVERIFY(confirmed.jobSettings().count(TAG_WAV_GAIN));
        // What the first exchange cost, taken before the second reply goes in; the last check of
        // this test measures against it.
        const qint64 bytesAfterFirst = fleet.a.commandBytes;

        c.handleVantorDevice(found(1234, DEV_HYDREL_HF, "127.0.0.11"));
        QVERIFY(QTest::qWaitFor([&] { return ready.count() == 2; }, 10000));
        QCOMPARE(c.deviceController(1234), first);
        QCOMPARE(c.streamController(1234), stream);
        QCOMPARE(fleet.a.commandConnections, 1);
        // The same settings must go out again over the same connection. If the first exchange took
        // N bytes, the total is now 2N; a reply that was ignored would leave it at N.
        QCOMPARE(fleet.a.commandBytes, 2 * bytesAfterFirst);
    }

    void streamDisabled()
    {
        Fleet fleet;
        QVERIFY(fleet.listen());
        PelVirtualArrayController c;
        c.setDevices({1234});
        // Switched off before the reply goes in, because the reply is what sets the member's
        // connections going.
        c.setStreamEnabled(PORT_STREAM, false);
        QVERIFY(!c.isStreamEnabled());
        QSignalSpy ready(&c, &PelVirtualArrayController::deviceReady);
        QSignalSpy starts(&c, &PelVirtualArrayController::requestStartStreams);
        c.handleVantorDevice(found(1234, DEV_HYDREL_HF, "127.0.0.11"));
        QVERIFY(QTest::qWaitFor([&] { return ready.count() == 1; }, 10000));
        // Ready comes whether or not streams are enabled, so a late stream start gets some more
        // time to betray itself before the counts are read.
        QTest::qWait(200);
        QVERIFY(!c.streamController(1234));
        QCOMPARE(starts.count(), 0);
        QCOMPARE(fleet.a.streamConnections(), 0);
    }

    void destructionStopsThreads()
    {
        Fleet fleet;
        QVERIFY(fleet.listen());
        auto c = std::make_unique<PelVirtualArrayController>();
        c->setDevices({1234, 1490});
        QSignalSpy ready(c.get(), &PelVirtualArrayController::deviceReady);
        StdoutCapture capture;
        c->handleVantorDevice(found(1234, DEV_HYDREL_HF, "127.0.0.11"));
        c->handleVantorDevice(found(1490, DEV_HYDREL_HF, "127.0.0.12"));
        const bool streaming =
            QTest::qWaitFor([&] { return capture.text().count("Event Header received from") >= 2; }, 10000);
        capture.finish();
        QVERIFY(streaming);

        // A QPointer turns null when its object is destroyed, which makes it possible to ask after
        // the reset whether the stream controllers went too.
        QPointer<NevStreamController> sa = c->streamController(1234);
        QPointer<NevStreamController> sb = c->streamController(1490);
        QVERIFY(sa && sb);
        QElapsedTimer timer;
        timer.start();
        c.reset();
        // Destruction must not hang on a thread that fails to stop; five seconds is the bound.
        QVERIFY(timer.elapsed() < 5000);
        QVERIFY(sa.isNull());
        QVERIFY(sb.isNull());
        // Their connections closed with them.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return fleet.a.streamDisconnects() >= fleet.a.streamConnections() &&
                    fleet.b.streamDisconnects() >= fleet.b.streamConnections();
            },
            5000));
    }
};

QTEST_GUILESS_MAIN(TestPelVirtualArrayController)
#include "tst_pelvirtualarraycontroller.moc"
