// SPDX-License-Identifier: MIT
#include "fakecncpeer.h"

#include "controltestframes.h"

#include "nevcontrolmetatypes.h"
#include "nevdevicecontroller.h"
#include "nevdiagnostics.h"
#include "nevspecloglentag.h"
#include "nevspeclogmodetag.h"
#include "pelmetatypes.h"

#include <QtTest>

using ControlTestFrames::enquiryPayload;
using TestFrames::frame;

namespace {

// Gives the record a known identity, serial 9, and one old setting of 99, so that a test can tell
// whether an answer changed, kept or cleared them.
std::shared_ptr<NevDevice> deviceAt(uint32_t ip)
{
    PelNetHostInfo net(
        PelIpAddr(ip), PelIpAddr(0xFF000000), PelIpAddr(0u), PelIpAddr(0u), PelMacAddr(), ADDR_MODE_STATIC);
    auto device = std::make_shared<NevDevice>(9, DEV_HYDREL_LF, net);
    JobSettingsMap old;
    old[TAG_SPEC_LOG_LEN] = std::make_shared<NevSpecLogLenTag>(99u);
    device->setJobSettings(old);
    return device;
}

} // namespace

// Checks the device controller at the level of bytes: FakeCncPeer records what arrives and sends
// back hand-made frames. Each test that connects builds its own peer and controller, so no
// connection or setting carries over between tests.
class TestNevDeviceController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void otherChannelsAreIgnored();
    void followsTheDeviceToANewAddress();
    void enquiryUpdatesTheRecordSilently();
    void jobSetupReplacesTheSettings_data();
    void jobSetupReplacesTheSettings();
    void noDeviceNoChannel();
};

void TestNevDeviceController::initTestCase()
{
    NevDiagnostics::setEnabled(false);
    registerControlMetaTypes();
    // Queued signals carry the record by value under its class name.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    QVERIFY(QMetaType::fromName("NevDevice").isValid());
#else
    // Qt 5 looks a type up by name through an integer id, while Qt 6 returns a QMetaType object,
    // hence the two forms of the same check.
    QVERIFY(QMetaType::type("NevDevice") != QMetaType::UnknownType);
#endif
}

void TestNevDeviceController::otherChannelsAreIgnored()
{
    FakeCncPeer peer("127.0.0.1");
    NevDeviceController ctl(deviceAt(0x7F000001));
    QSignalSpy open(&ctl, &NevDeviceController::channelOpen);
    QSignalSpy closed(&ctl, &NevDeviceController::channelClosed);
    ctl.openChannel(NevChannel(1));
    ctl.closeChannel(NevChannel(1));
    // Gives a wrongly started connection time to reach the peer, since nothing happening can be
    // shown only by waiting.
    QTest::qWait(100);
    QCOMPARE(peer.accepted, 0);
    // Counts cannot be negative, so a sum of zero means that neither signal was emitted.
    QCOMPARE(open.count() + closed.count(), 0);

    ctl.openChannel(CHANNEL_CNC);
    QVERIFY(open.wait(5000));
    QCOMPARE(open.at(0).at(0).value<NevChannel>(), CHANNEL_CNC);
    // Closing some other channel must leave the command connection up, which is why isConnected is
    // checked after a short wait.
    ctl.closeChannel(NevChannel(7));
    QTest::qWait(50);
    QVERIFY(ctl.commandController()->isConnected());
    ctl.closeChannel(CHANNEL_CNC);
    // There is no wait before this check: closeChannel has to emit channelClosed before it
    // returns.
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.at(0).at(0).value<NevChannel>(), CHANNEL_CNC);
}

void TestNevDeviceController::followsTheDeviceToANewAddress()
{
    FakeCncPeer first("127.0.0.1");
    FakeCncPeer second("127.0.0.2");
    auto device = deviceAt(0x7F000001);
    NevDeviceController ctl(device);
    QSignalSpy open(&ctl, &NevDeviceController::channelOpen);
    ctl.openChannel(CHANNEL_CNC);
    QVERIFY(open.wait(5000));
    // The controller's side can be connected before the peer has accepted, so both ends are waited
    // for.
    QVERIFY(first.waitForClient());

    // The record's address changes under the controller.
    PelNetHostInfo moved = device->netHostInfo();
    // This alters a local copy. The record has the new address only after setNetHostInfo.
    moved.setIpAddress(PelIpAddr(0x7F000002));
    device->setNetHostInfo(moved);
    ctl.openChannel(CHANNEL_CNC);
    QVERIFY(open.wait(5000));
    QVERIFY(second.waitForClient());

    // And a new device record.
    FakeCncPeer third("127.0.0.3");
    ctl.setDevice(deviceAt(0x7F000003));
    // The new address must be in place as soon as setDevice returns, before any channel is opened.
    QVERIFY(ctl.commandController()->hostAddress() == "127.0.0.3");
    ctl.openChannel(CHANNEL_CNC);
    QVERIFY(open.wait(5000));
    QVERIFY(third.waitForClient());
    // Each peer has been seen to get a client, so a total of three means one connection apiece and
    // no stray reconnects.
    QCOMPARE(first.accepted + second.accepted + third.accepted, 3);
}

void TestNevDeviceController::enquiryUpdatesTheRecordSilently()
{
    FakeCncPeer peer("127.0.0.1");
    auto device = deviceAt(0x7F000001);
    const PelNetHostInfo net = device->netHostInfo();
    NevDeviceController ctl(device);
    QSignalSpy changed(&ctl, &NevDeviceController::jobSetupChanged);
    QSignalSpy open(&ctl, &NevDeviceController::channelOpen);
    ctl.openChannel(CHANNEL_CNC);
    QVERIFY(open.wait(5000));
    QVERIFY(peer.waitForClient());
    ctl.sendEnquire();
    // An enquiry without payload is six bytes long. Its second byte, 0x45, is the code that the
    // answer below carries too.
    QVERIFY(peer.waitForBytes(6));
    QCOMPARE(peer.received.toHex(), QByteArray("2a45000019cd"));

    peer.send({frame(0x45, enquiryPayload(5))});
    // The test has no signal to wait for on this path, so it polls the record until the serial
    // changes from 9 to 0x1234.
    QVERIFY(QTest::qWaitFor([&] { return device->serial() == 0x1234; }, 5000));
    QCOMPARE(device->modelString(), std::string("HF-Model X"));
    QCOMPARE(int(device->battPercent()), 88);
    // The enquiry replaces the identity but must keep the address and the one old job setting, and
    // must not announce a setup change.
    QVERIFY(device->netHostInfo() == net);
    QCOMPARE(device->jobSettings().size(), size_t(1));
    QTest::qWait(50);
    QCOMPARE(changed.count(), 0);
}

void TestNevDeviceController::jobSetupReplacesTheSettings_data()
{
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<QList<int>>("keys");
    // Numbers are low byte first. After 1400 comes the tag count 0300, which is 3, then for each
    // tag its key, its length and its value: 0900 0400 01000000 is key 9, four bytes, value 1.
    // Keys 1000 and 1300 are 16 and 19, with values 12 and 30.
    QTest::newRow("three tags") << QByteArray::fromHex("14000300"
                                                       "090004000100000010000400"
                                                       "0c000000"
                                                       "130004001e000000")
                                << QList<int> {9, 16, 19};
    // The two bytes ffff in place of a tag list mean that the recorder refused the setup, which
    // must leave no keys at all.
    QTest::newRow("rejected") << QByteArray::fromHex("ffff") << QList<int> {};
}

void TestNevDeviceController::jobSetupReplacesTheSettings()
{
    QFETCH(QByteArray, response);
    QFETCH(QList<int>, keys);

    FakeCncPeer peer("127.0.0.1");
    auto device = deviceAt(0x7F000001);
    NevDeviceController ctl(device);
    QSignalSpy changed(&ctl, &NevDeviceController::jobSetupChanged);
    QSignalSpy open(&ctl, &NevDeviceController::channelOpen);
    ctl.openChannel(CHANNEL_CNC);
    QVERIFY(open.wait(5000));
    QVERIFY(peer.waitForClient());

    JobSettingsMap wanted;
    wanted[TAG_SPEC_LOG_MODE] = std::make_shared<NevSpecLogModeTag>(LOG_MODE_ON);
    ctl.sendJobSetup(wanted);
    // The request holds just the wanted tag: count 1, key 9, length 4, value 1. The old setting in
    // the record must not be sent along.
    const QByteArray expected = frame(0x44,
        QByteArray::fromHex("14000100"
                            "0900040001000000"));
    QVERIFY(peer.waitForBytes(expected.size()));
    // Comparing all the received bytes, not just the expected length, also catches anything sent
    // after the frame.
    QCOMPARE(peer.received.toHex(), expected.toHex());

    peer.send({frame(0x44, response)});
    QVERIFY(changed.wait(5000));
    QTest::qWait(50);
    QCOMPARE(changed.count(), 1);
    QList<int> held;
    for (const auto& entry : device->jobSettings())
        held << entry.first;
    // The answer alone decides what is held. In the rejected row neither the old setting nor the
    // wanted one may survive.
    QCOMPARE(held, keys);
    const NevDevice reported = changed.at(0).at(0).value<NevDevice>();
    QCOMPARE(reported.jobSettings().size(), size_t(keys.size()));
}

void TestNevDeviceController::noDeviceNoChannel()
{
    FakeCncPeer peer("127.0.0.1");
    NevDeviceController ctl;
    QVERIFY(!ctl.device());
    QSignalSpy errors(ctl.commandController(), &NevCommandController::error);
    ctl.openChannel(CHANNEL_CNC);
    ctl.sendEnquire();
    // The one error comes from sendEnquire, which has no connection. Opening a channel without a
    // device does nothing and reports nothing.
    QCOMPARE(errors.count(), 1);
    QTest::qWait(100);
    QCOMPARE(peer.accepted, 0);
}

QTEST_MAIN(TestNevDeviceController)
#include "tst_nevdevicecontroller.moc"
