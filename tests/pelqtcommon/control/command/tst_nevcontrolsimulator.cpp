// SPDX-License-Identifier: MIT
// The command and device controllers against the recorder simulator over
// real TCP: recorders that answer plainly, in one-byte pieces behind noise
// and dropped frames, with few or many enquiry sections, and one that
// rejects every setup.

#include "recsimrunner.h"

#include "hcidevicelisttag.h"
#include "nevcontrolmetatypes.h"
#include "nevdevicecontroller.h"
#include "nevdiagnostics.h"
#include "nevwavgaintag.h"
#include "nevwavlogmodetag.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// The record starts with serial 0 and DEV_NONE, so any identity a test finds in it later must have
// come from a recorder's enquiry response.
std::shared_ptr<NevDevice> deviceAt(const char* ip)
{
    PelNetHostInfo net(PelIpAddr(QHostAddress(ip).toIPv4Address()));
    return std::make_shared<NevDevice>(0, DEV_NONE, net);
}

// Joins the keys in the map's iteration order. The expected strings list them in ascending order,
// such as "16,18,32768", so a comparison covers both which settings are held and that none is left
// over.
QString keysOf(const JobSettingsMap& map)
{
    QStringList keys;
    for (const auto& e : map)
        keys << QString::number(e.first);
    return keys.join(',');
}

} // namespace

// One simulator serves all the tests and plays four recorders, told apart by their loopback
// addresses. Settings written to a recorder stay there for later connections, so a test that
// changes a recorder's settings affects whoever talks to that address next.
class TestNevControlSimulator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m_sim.stop(); }
    void sendingBeforeConnecting();
    void enquiryAndSetup_data();
    void enquiryAndSetup();
    void rejectedSetupEmptiesTheSettings();
    void closesAfterEachResponse();

private:
    // The spy is set up before the channel is opened so the signal cannot slip past it. A time-out
    // gives false, and the && then keeps at(0) from being read on an empty spy.
    bool openChannel(NevDeviceController& ctl)
    {
        QSignalSpy open(&ctl, &NevDeviceController::channelOpen);
        ctl.openChannel(CHANNEL_CNC);
        return open.wait(5000) && open.at(0).at(0).value<NevChannel>() == CHANNEL_CNC;
    }

    RecSimRunner m_sim;
};

void TestNevControlSimulator::initTestCase()
{
    NevDiagnostics::setEnabled(false);
    // The spies store signal arguments as QVariants, so types such as NevChannel and NevDevice
    // must be registered before the first spy is made.
    registerControlMetaTypes();
    // Three settings are preset here. After enquiryAndSetup writes a gain and a log mode, four
    // keys are expected: the gain is overwritten and the log mode is added.
    m_sim.addRecorder({{"serial", 2001}, {"type", 5}, {"ip", "127.0.0.31"}, {"modelString", "HF plain"},
        {"jobSettings", QJsonObject {{"wav_gain", 6}, {"spec_log_len", 1}, {"wav_log_len", 10}}}});
    // The hardest reception case: replies come a byte at a time after the noise bytes 00 11 ff,
    // along with frames of codes 0x42 and 0x43 that the controller must skip to reach its answer.
    m_sim.addRecorder({{"serial", 2002}, {"type", 7}, {"ip", "127.0.0.32"}, {"enqSections", 3}, {"controlSplit", 1},
        {"controlSplitDelayMs", 1}, {"controlNoise", "0011ff"}, {"controlExtraCodes", QJsonArray {0x42, 0x43}},
        {"jobSettings", QJsonObject {{"hci_device_list", QJsonArray {4, 5, 6}}}}});
    m_sim.addRecorder({{"serial", 2003}, {"type", 8}, {"ip", "127.0.0.33"}, {"jobSetupReject", true}});
    m_sim.addRecorder({{"serial", 2004}, {"type", 65}, {"ip", "127.0.0.34"}, {"enqSections", 7},
        {"modelString", "MF seven"}, {"controlSplit", 7}, {"controlSplitDelayMs", 5}});
    // Qt Test skips the remaining tests when initTestCase fails, so a simulator that does not
    // start is reported once, with its own error text.
    QVERIFY2(m_sim.start(RecSimRunner::OnLoopback), qPrintable(m_sim.errorString()));
}

// No channel is opened here. Both errors are counted without running the event loop, so a send
// without a connection must report its error before it returns.
void TestNevControlSimulator::sendingBeforeConnecting()
{
    NevDeviceController ctl(deviceAt("127.0.0.31"));
    QSignalSpy errors(ctl.commandController(), &NevCommandController::error);
    ctl.sendEnquire();
    ctl.sendJobSetup(JobSettingsMap());
    QCOMPARE(errors.count(), 2);
    QCOMPARE(int(errors.at(0).at(0).value<NevControlError>()), int(CTRL_ERR_NOT_CONNECTED));
    QCOMPARE(ctl.device()->serial(), uint16_t(0));
}

void TestNevControlSimulator::enquiryAndSetup_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<int>("serial");
    QTest::addColumn<int>("sections");
    QTest::addColumn<QString>("model");
    // These are the keys held after two settings, 16 and 18, have been written. The others were in
    // the recorder before: 10 and 19 in the plain row, 32768 for the device list in the second.
    QTest::addColumn<QString>("keysAfter");

    QTest::newRow("plain") << "127.0.0.31" << 2001 << 5 << "HF plain"
                           << "10,16,18,19";
    QTest::newRow("one-byte pieces behind noise and dropped frames") << "127.0.0.32" << 2002 << 3 << ""
                                                                     << "16,18,32768";
    QTest::newRow("seven sections in pieces") << "127.0.0.34" << 2004 << 7 << "MF seven"
                                              << "9,10,14,15,16,18,19";
}

// Takes one recorder through an enquiry, a setup and a read-back. The test and the controller
// share the same NevDevice, so the results are read from the record itself as well as from the
// signals.
void TestNevControlSimulator::enquiryAndSetup()
{
    QFETCH(QString, ip);
    QFETCH(int, serial);
    QFETCH(int, sections);
    QFETCH(QString, model);
    QFETCH(QString, keysAfter);

    auto device = deviceAt(qPrintable(ip));
    NevDeviceController ctl(device);
    QSignalSpy changed(&ctl, &NevDeviceController::jobSetupChanged);
    QSignalSpy enquiries(ctl.commandController(), &NevCommandController::enquireResponse);
    QVERIFY(openChannel(ctl));

    ctl.sendEnquire();
    // The record is checked right after this wait with no further delay, so it has to be filled in
    // by the time the response signal has been handled.
    QVERIFY(enquiries.wait(5000));
    QCOMPARE(int(device->serial()), serial);
    QCOMPARE(int(device->enqVersion()), sections);
    QCOMPARE(QString::fromStdString(device->modelString()), model);
    QCOMPARE(device->firmwareVer(), std::string("2.4.1"));
    QCOMPARE(int(device->battPercent()), sections >= 3 ? 100 : 0);
    // The enquiry must leave the network address alone, as it is what the controller connects to.
    QVERIFY(device->netHostInfo().ipAddress() == PelIpAddr(QHostAddress(ip).toIPv4Address()));
    QCOMPARE(changed.count(), 0);

    JobSettingsMap wanted;
    wanted[TAG_WAV_GAIN] = std::make_shared<NevWavGainTag>(24u);
    wanted[TAG_WAV_LOG_MODE] = std::make_shared<NevWavLogModeTag>(LOG_MODE_EPOCH_TRIGGER);
    ctl.sendJobSetup(wanted);
    QVERIFY(changed.wait(5000));
    // Leaves time for a second signal to show up, so that the count of one below means something.
    QTest::qWait(50);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(keysOf(device->jobSettings()), keysAfter);
    // Wrapping the settings in a command gives access to getTag, which returns the tags with their
    // concrete types so their values can be read.
    NevJobSetupCmd held(device->jobSettings(), JOB_SETUP_TAG_BASED);
    QCOMPARE(held.getTag<NevWavGainTag>(TAG_WAV_GAIN)->value(), 24u);
    QCOMPARE(held.getTag<NevWavLogModeTag>(TAG_WAV_LOG_MODE)->value(), 2u);
    // The signal carries its own NevDevice by value, and that copy must already hold the new
    // settings.
    QCOMPARE(keysOf(changed.at(0).at(0).value<NevDevice>().jobSettings()), keysAfter);

    // The simulator kept them: a second device controller reads them back.
    auto other = deviceAt(qPrintable(ip));
    // This record shares nothing with the first, so the keys it ends up with must have come over
    // the connection.
    NevDeviceController reader(other);
    QSignalSpy readBack(&reader, &NevDeviceController::jobSetupChanged);
    QVERIFY(openChannel(reader));
    // An empty map changes nothing in the recorder, but the answer still lists all its current
    // settings, which makes this a plain read.
    reader.sendJobSetup(JobSettingsMap());
    QVERIFY(readBack.wait(5000));
    QCOMPARE(keysOf(other->jobSettings()), keysAfter);
}

void TestNevControlSimulator::rejectedSetupEmptiesTheSettings()
{
    auto device = deviceAt("127.0.0.33");
    JobSettingsMap before;
    before[TAG_WAV_GAIN] = std::make_shared<NevWavGainTag>(6u);
    // The record is given a setting first, so that finding it empty afterwards shows the rejection
    // cleared it.
    device->setJobSettings(before);
    NevDeviceController ctl(device);
    QSignalSpy changed(&ctl, &NevDeviceController::jobSetupChanged);
    QVERIFY(openChannel(ctl));
    ctl.sendJobSetup(before);
    QVERIFY(changed.wait(5000));
    // A rejection is announced through the same signal as a success. Listeners can tell it by the
    // empty settings.
    QCOMPARE(changed.count(), 1);
    QVERIFY(device->jobSettings().empty());
    QVERIFY(changed.at(0).at(0).value<NevDevice>().jobSettings().empty());
}

void TestNevControlSimulator::closesAfterEachResponse()
{
    auto device = deviceAt("127.0.0.31");
    NevDeviceController ctl(device);
    ctl.commandController()->setKeepConnection(false);
    QSignalSpy closed(&ctl, &NevDeviceController::channelClosed);
    QSignalSpy enquiries(ctl.commandController(), &NevCommandController::enquireResponse);
    // The second round shows that a channel closed by the controller itself can be opened again.
    // The spies live across both rounds, so their counts are cumulative: 1 after the first, 2
    // after the second.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(openChannel(ctl));
        ctl.sendEnquire();
        QVERIFY(closed.wait(5000));
        // The response must have been delivered before the close is announced, so the count is
        // already complete here.
        QCOMPARE(enquiries.count(), round + 1);
        QCOMPARE(closed.count(), round + 1);
        QCOMPARE(closed.last().at(0).value<NevChannel>(), CHANNEL_CNC);
        QVERIFY(!ctl.commandController()->isConnected());
    }
    QCOMPARE(int(device->serial()), 2001);
}

QTEST_MAIN(TestNevControlSimulator)
#include "tst_nevcontrolsimulator.moc"
