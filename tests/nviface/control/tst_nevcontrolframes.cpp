// SPDX-License-Identifier: MIT
#include "controltestframes.h"
#include "diagnosticscapture.h"

#include "hcidevicelisttag.h"
#include "nevcontrolmessage.h"
#include "nevdevice.h"
#include "nevdiagnostics.h"
#include "nevenquirecmd.h"
#include "nevjobsetupcmd.h"
#include "nevsettimecmd.h"
#include "nevspecreftag.h"
#include "nevwavgaintag.h"
#include "nevwavlogmodetag.h"

#include <QtTest>

#include <memory>

using namespace ControlTestFrames;
using TestFrames::frame;

// Lets a shared payload pointer be stored in a QVariant, which is how Qt Test keeps the cells of a
// data column. The macro must stand outside any namespace and before the type's first use as a
// column.
Q_DECLARE_METATYPE(std::shared_ptr<NevControlMsgPayload>)

namespace {

// Serializes a whole frame into a buffer 16 bytes longer than announced and filled with 0xEE, so
// the byte right after the frame shows whether serialize() wrote past its end. A mismatch comes
// back as a text that equals no expected frame and so fails the caller's comparison. The message
// only borrows the payload: callers pass objects they own, one of them on the stack.
QByteArray encode(NevControlMsgPayload& payload)
{
    NevControlMessage message(&payload);
    QByteArray bytes(int(message.frameSize()) + 16, '\xEE');
    size_t size = 0;
    message.serialize(&size, reinterpret_cast<uint8_t*>(bytes.data()));
    // The frame must end where frameSize() said, not merely fit.
    if (size != message.frameSize() || bytes.at(int(size)) != '\xEE')
        return "size mismatch";
    return bytes.left(int(size));
}

// Decodes a bare payload, without header or CRC, and hands the new object to the caller. Some
// callers pass a temporary array that is gone before they look at the result, so a decoded object
// must hold no pointer into the bytes.
template <typename T>
std::unique_ptr<T> decode(const QByteArray& payload)
{
    ByteStream stream(reinterpret_cast<const uint8_t*>(payload.constData()), size_t(payload.size()));
    return std::unique_ptr<T>(T::deserialize(&stream));
}

// Filled in the order of keys 16, 32768, 3, while the expected frames list 3, 16, 32768: the order
// on the wire comes from the map, not from the insertions.
JobSettingsMap threeTags()
{
    JobSettingsMap map;
    map[TAG_WAV_GAIN] = std::make_shared<NevWavGainTag>(12u);
    map[TAG_HCI_DEVICE_LIST] = std::make_shared<HciDeviceListTag>(std::vector<uint16_t> {1, 2, 3});
    map[TAG_SPEC_REF] = std::make_shared<NevSpecRefTag>(-20);
    return map;
}

} // namespace

class TestNevControlFrames : public QObject
{
    Q_OBJECT

private slots:
    void commandFrames_data();
    void commandFrames();
    void jobSetupPrintsWhatItSends();
    void enquirySections_data();
    void enquirySections();
    void enquiryTexts();
    void jobSetupResponses_data();
    void jobSetupResponses();
    void getTagChecksKeyAndType();
    void setTimeRoundTrip();
    void deviceTakesOverEnquiry();
};

void TestNevControlFrames::commandFrames_data()
{
    QTest::addColumn<std::shared_ptr<NevControlMsgPayload>>("payload");
    QTest::addColumn<QByteArray>("bytes");

    // This row and the next spell out the CRC as literal bytes, so they do not lean on the frame()
    // helper that builds the others. They read as star, code, length with its low byte first,
    // payload, CRC; the empty job setup has length 4, for type 20 and a tag count of 0.
    QTest::newRow("enquiry") << std::shared_ptr<NevControlMsgPayload>(new NevEnquireCmd)
                             << QByteArray::fromHex("2a45000019cd");
    QTest::newRow("empty job setup") << std::shared_ptr<NevControlMsgPayload>(
                                            new NevJobSetupCmd(JobSettingsMap(), JOB_SETUP_TAG_BASED))
                                     << QByteArray::fromHex("2a440400140000008217");
    // After type 20 (1400) and count 3 (0300), each tag is key, length, value. For the list, key
    // 0080 is 32768 and length 0a00 is 10: two bytes of count, six of serials and two zero bytes
    // at the end.
    QTest::newRow("job setup, three tags in key order")
        << std::shared_ptr<NevControlMsgPayload>(new NevJobSetupCmd(threeTags(), JOB_SETUP_TAG_BASED))
        << frame(0x44,
               QByteArray::fromHex("14000300"
                                   "03000400ecffffff"
                                   "100004000c000000"
                                   "00800a0003000100020003000000"));
    // The same three tags are handed in, yet neither they nor a count may go out with another
    // type.
    QTest::newRow("non tag-based setup carries only its type")
        << std::shared_ptr<NevControlMsgPayload>(new NevJobSetupCmd(threeTags(), JobSetupType(7)))
        << frame(0x44, QByteArray::fromHex("0700"));
    // The time is four bytes, low byte first: 0x5F5E1000 becomes 00 10 5e 5f, and -2 in the next
    // row becomes fe ff ff ff.
    QTest::newRow("set time") << std::shared_ptr<NevControlMsgPayload>(new NevSetTimeCmd(0x5F5E1000))
                              << frame(0x41, QByteArray::fromHex("00105e5f"));
    QTest::newRow("set time negative") << std::shared_ptr<NevControlMsgPayload>(new NevSetTimeCmd(-2))
                                       << frame(0x41, QByteArray::fromHex("feffffff"));
}

void TestNevControlFrames::commandFrames()
{
    QFETCH(std::shared_ptr<NevControlMsgPayload>, payload);
    QFETCH(QByteArray, bytes);
    NevDiagnostics::setEnabled(false);
    QCOMPARE(encode(*payload).toHex(), bytes.toHex());
    NevDiagnostics::setEnabled(true);
}

// The expected text holds each line once although encode() asks for frameSize() twice, so only
// serialize() may print. A tag line starts at the length, 04:00 and then ec:ff:ff:ff for -20; the
// payload line has the key in front of the same bytes. Type D is the code 0x44 as a character.
void TestNevControlFrames::jobSetupPrintsWhatItSends()
{
    QString printed;
    {
        DiagnosticsCapture capture;
        NevJobSetupCmd cmd(threeTags(), JOB_SETUP_TAG_BASED);
        encode(cmd);
        printed = capture.text();
    }
    QCOMPARE(printed,
        QString("Serialized TAG: (key 3): 04:00:ec:ff:ff:ff:\n"
                "Serialized TAG: (key 16): 04:00:0c:00:00:00:\n"
                "Serialized TAG: (key 32768): 0a:00:03:00:01:00:02:00:03:00:00:00:\n"
                "Serialized Command Payload : (type D): 14:00:03:00:03:00:04:00:ec:ff:ff:ff:"
                "10:00:04:00:0c:00:00:00:00:80:0a:00:03:00:01:00:02:00:03:00:00:00:\n"));
}

// Each row keeps what the shorter answers had: section 1 brings the sensitivity, 3 the temperature
// up to the link type, 4 the release, sync state and time source, 5 the model. Sections 2, 6 and 7
// change none of these columns. What an answer does not reach is expected as 0 or empty.
void TestNevControlFrames::enquirySections_data()
{
    QTest::addColumn<int>("sections");
    QTest::addColumn<int>("sensitivity");
    QTest::addColumn<int>("temperature");
    QTest::addColumn<int>("humidity");
    QTest::addColumn<int>("battStat");
    QTest::addColumn<int>("battPercent");
    QTest::addColumn<int>("hardwareRev");
    QTest::addColumn<int>("linkType");
    QTest::addColumn<QString>("firmwareRel");
    QTest::addColumn<int>("syncStat");
    QTest::addColumn<int>("timeSrc");
    QTest::addColumn<QString>("model");

    QTest::newRow("0") << 0 << 0 << 0 << 0 << 0 << 0 << 0 << 0 << "" << 0 << 0 << "";
    QTest::newRow("1") << 1 << -170 << 0 << 0 << 0 << 0 << 0 << 0 << "" << 0 << 0 << "";
    QTest::newRow("2") << 2 << -170 << 0 << 0 << 0 << 0 << 0 << 0 << "" << 0 << 0 << "";
    QTest::newRow("3") << 3 << -170 << -5 << 55 << 3 << 88 << 4 << 3 << "" << 0 << 0 << "";
    QTest::newRow("4") << 4 << -170 << -5 << 55 << 3 << 88 << 4 << 3 << "R2.0" << 1 << 2 << "";
    QTest::newRow("5") << 5 << -170 << -5 << 55 << 3 << 88 << 4 << 3 << "R2.0" << 1 << 2 << "HF-Model X";
    QTest::newRow("6") << 6 << -170 << -5 << 55 << 3 << 88 << 4 << 3 << "R2.0" << 1 << 2 << "HF-Model X";
    QTest::newRow("7") << 7 << -170 << -5 << 55 << 3 << 88 << 4 << 3 << "R2.0" << 1 << 2 << "HF-Model X";
}

void TestNevControlFrames::enquirySections()
{
    QFETCH(int, sections);
    auto cmd = decode<NevEnquireCmd>(enquiryPayload(sections));

    QCOMPARE(cmd->serial(), uint16_t(0x1234));
    QCOMPARE(cmd->firmwareVer(), std::string("V1.2.3"));
    QCOMPARE(cmd->buildDate(), std::string("2024-05-01 12:00"));
    QCOMPARE(cmd->devType(), DEV_HYDREL_HF);
    QCOMPARE(int(cmd->status()), 7);
    QCOMPARE(int(cmd->enqVersion()), sections);
    // QTEST looks up the column by name and needs the same type as the column, hence the casts to
    // int and the conversions to QString.
    QTEST(int(cmd->sensitivity()), "sensitivity");
    QTEST(int(cmd->temperature()), "temperature");
    QTEST(int(cmd->humidity()), "humidity");
    QTEST(int(cmd->battStat()), "battStat");
    QTEST(int(cmd->battPercent()), "battPercent");
    QTEST(int(cmd->hardwareRev()), "hardwareRev");
    QTEST(int(cmd->linkType()), "linkType");
    QTEST(QString::fromStdString(cmd->firmwareRel()), "firmwareRel");
    QTEST(int(cmd->syncStat()), "syncStat");
    QTEST(int(cmd->timeSrc()), "timeSrc");
    QTEST(QString::fromStdString(cmd->modelString()), "model");
}

void TestNevControlFrames::enquiryTexts()
{
    // Texts that fill their field have no NUL; the model runs to the end of
    // the payload when it has none either; a type byte above 127 stays
    // positive.
    QByteArray p = QByteArray::fromHex("0100") + QByteArray("ABCDEFGH") + QByteArray(18, 'x') +
        QByteArray::fromHex("c8"
                            "00"
                            "0000"
                            "05"
                            "0000") +
        QByteArray(8, 0) + QByteArray(10, 0) + QByteArray("free text");
    auto cmd = decode<NevEnquireCmd>(p);
    QCOMPARE(cmd->firmwareVer(), std::string("ABCDEFGH"));
    QCOMPARE(cmd->buildDate(), std::string(18, 'x'));
    // The type byte c8 is 200; read through a signed char it would come out as -56.
    QCOMPARE(int(cmd->devType()), 200);
    QCOMPARE(cmd->firmwareRel(), std::string());
    QCOMPARE(cmd->modelString(), std::string("free text"));

    // Cut inside the build date: the rest reads as zero and empty.
    auto cut = decode<NevEnquireCmd>(enquiryPayload(5).left(14));
    QCOMPARE(cut->firmwareVer(), std::string("V1.2.3"));
    // The 14 bytes left are two of serial, the eight of the firmware version field and the first
    // four of the date, hence "2024".
    QCOMPARE(cut->buildDate(), std::string("2024"));
    QCOMPARE(int(cut->devType()), 0);
    QCOMPARE(int(cut->status()), 0);
    QCOMPARE(int(cut->enqVersion()), 0);

    // The record's "no answer yet" status must not leak into an answer
    // that was cut before its status byte.
    NevDevice device;
    device.updateDeviceInfo(*cut);
    QCOMPARE(int(device.status()), 0);
}

void TestNevControlFrames::jobSetupResponses_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("type");
    // key=value pairs in key order; device lists as key=[a,b]
    QTest::addColumn<QString>("tags");

    // Tags are read for type 20 only. In this row and the next, the bytes after the type would
    // pass for a count and the start of a tag, and must be left alone.
    QTest::newRow("rejected") << QByteArray::fromHex("ffff03000300") << 0xFFFF << "";
    QTest::newRow("not tag-based") << QByteArray::fromHex("0700010010000400") << 7 << "";
    // Key 0001 is 256 with length 3; stepping over aa bb cc puts the reader on key 16, whose value
    // is 12.
    QTest::newRow("unknown key skipped by its length") << QByteArray::fromHex("14000200"
                                                                              "00010300aabbcc"
                                                                              "100004000c000000")
                                                       << 20 << "16=12";
    QTest::newRow("later duplicate wins") << QByteArray::fromHex("14000200"
                                                                 "1000040006000000"
                                                                 "1000040030000000")
                                          << 20 << "16=48";
    // The count claims 65535 tags, so the end of the payload has to stop the loop. Key 9 has a
    // length but no value bytes and still comes out, as 0. It is listed before key 10 because the
    // map sorts by key.
    QTest::newRow("count beyond the payload") << QByteArray::fromHex("1400ffff"
                                                                     "0a0004000100000009000400")
                                              << 20 << "9=0,10=1";
    QTest::newRow("value cut short") << QByteArray::fromHex("14000100"
                                                            "1000040006")
                                     << 20 << "16=6";
    QTest::newRow("signed value and device list") << QByteArray::fromHex("14000200"
                                                                         "03000400ecffffff"
                                                                         "00800600020007000900")
                                                  << 20 << "3=-20,32768=[7,9]";
    // The list ends where the payload does: of 65535 announced serials only 7 is there, and the
    // missing ones are not filled in with zeros, unlike the bytes of a value cut short.
    QTest::newRow("device list count beyond the payload") << QByteArray::fromHex("14000100"
                                                                                 "00800600ffff0700")
                                                          << 20 << "32768=[7]";
    QTest::newRow("no tags") << QByteArray::fromHex("14000000") << 20 << "";
    QTest::newRow("empty payload") << QByteArray() << 0 << "";
}

// Renders the decoded map as one line of text, so that a row states its whole result, including
// which tags must be absent. getTag() picks out the device lists, since it gives null for a tag of
// another type.
void TestNevControlFrames::jobSetupResponses()
{
    QFETCH(QByteArray, payload);
    NevDiagnostics::setEnabled(false);
    auto cmd = decode<NevJobSetupCmd>(payload);
    NevDiagnostics::setEnabled(true);

    QTEST(int(cmd->type()), "type");
    QStringList tags;
    for (const auto& entry : cmd->jobSetup()) {
        QCOMPARE(entry.second->key(), entry.first);
        if (auto list = cmd->getTag<HciDeviceListTag>(entry.first)) {
            QStringList serials;
            for (uint16_t s : list->deviceList())
                serials << QString::number(s);
            tags << QString("%1=[%2]").arg(entry.first).arg(serials.join(','));
            continue;
        }
        // Every value tag's first four wire bytes after the length are
        // its value; read it back through the wire form.
        uint8_t bytes[8] = {};
        size_t size = 0;
        entry.second->serialize(&size, bytes);
        int32_t value;
        // A tag serializes as length and value without its key, so the value starts at offset 2
        // and the six bytes fit the array of eight. memcpy() works at that offset, where an
        // int32_t pointer might be misaligned.
        memcpy(&value, bytes + 2, 4);
        tags << QString("%1=%2").arg(entry.first).arg(value);
    }
    QTEST(tags.join(','), "tags");
}

void TestNevControlFrames::getTagChecksKeyAndType()
{
    NevJobSetupCmd cmd(threeTags(), JOB_SETUP_TAG_BASED);
    QVERIFY(cmd.containsTag(TAG_WAV_GAIN));
    QVERIFY(!cmd.containsTag(TAG_WAV_LOG_MODE));
    auto gain = cmd.getTag<NevWavGainTag>(TAG_WAV_GAIN);
    QVERIFY(gain);
    QCOMPARE(gain->value(), 12u);
    // The key is present but holds a gain, so asking for another type gives null; the next line
    // asks for a key that is absent.
    QVERIFY(!cmd.getTag<NevWavLogModeTag>(TAG_WAV_GAIN));
    QVERIFY(!cmd.getTag<NevWavLogModeTag>(TAG_WAV_LOG_MODE));

    // The command copies the map: changing the caller's map later does not
    // change what is sent.
    JobSettingsMap map = threeTags();
    NevJobSetupCmd copy(map, JOB_SETUP_TAG_BASED);
    map.erase(TAG_WAV_GAIN);
    QVERIFY(copy.containsTag(TAG_WAV_GAIN));
}

void TestNevControlFrames::setTimeRoundTrip()
{
    std::unique_ptr<NevSetTimeCmd> cmd(
        DeserializationFactory<NevSetTimeCmd>::create(reinterpret_cast<const uint8_t*>("\xfe\xff\xff\xff"), 4));
    QCOMPARE(cmd->time(), -2);
    // A length of 1 hides the rest of the literal: the three missing bytes count as zero, and the
    // time is 5 rather than an error.
    std::unique_ptr<NevSetTimeCmd> shortCmd(
        DeserializationFactory<NevSetTimeCmd>::create(reinterpret_cast<const uint8_t*>("\x05"), 1));
    QCOMPARE(shortCmd->time(), 5);
}

void TestNevControlFrames::deviceTakesOverEnquiry()
{
    // The device starts with values that differ from the answer's, such as serial 77 against
    // 0x1234, so a field that was not taken over shows.
    PelNetHostInfo net(PelIpAddr(0x0A000005), PelIpAddr(0xFFFFFF00), PelIpAddr(0x0A000001), PelIpAddr(0x08080808),
        PelMacAddr(), ADDR_MODE_STATIC);
    NevDevice device(77, DEV_HYDREL_LF, net, threeTags());
    device.setNetStat(NetStatusOk);
    device.setCommsIfaceAddr(PelIpAddr(0x0A0000FE));

    auto cmd = decode<NevEnquireCmd>(enquiryPayload(5));
    device.updateDeviceInfo(*cmd);

    QCOMPARE(device.serial(), uint16_t(0x1234));
    QCOMPARE(device.devType(), DEV_HYDREL_HF);
    QCOMPARE(device.firmwareVer(), std::string("V1.2.3"));
    QCOMPARE(device.buildDate(), std::string("2024-05-01 12:00"));
    QCOMPARE(int(device.status()), 7);
    QCOMPARE(int(device.enqVersion()), 5);
    QCOMPARE(int(device.sensitivity()), -170);
    QCOMPARE(int(device.temperature()), -5);
    QCOMPARE(int(device.humidity()), 55);
    QCOMPARE(int(device.battStat()), 3);
    QCOMPARE(int(device.battPercent()), 88);
    QCOMPARE(int(device.hardwareRev()), 4);
    QCOMPARE(int(device.linkType()), 3);
    QCOMPARE(device.firmwareRel(), std::string("R2.0"));
    QCOMPARE(device.modelString(), std::string("HF-Model X"));

    // An enquiry answer carries none of the following, so updateDeviceInfo() must leave them as
    // they were set above.
    QVERIFY(device.netHostInfo() == net);
    QCOMPARE(device.jobSettings().size(), size_t(3));
    QCOMPARE(device.netStat(), NetStatusOk);
    QVERIFY(device.commsIfaceAddr() == PelIpAddr(0x0A0000FE));

    // A later, shorter answer clears what it no longer reports.
    auto older = decode<NevEnquireCmd>(enquiryPayload(0));
    device.updateDeviceInfo(*older);
    QCOMPARE(device.modelString(), std::string());
    QCOMPARE(int(device.sensitivity()), 0);
}

// No application object is made, as nothing here needs an event loop. The moc file is included
// below because the Q_OBJECT class is declared in this source.
QTEST_APPLESS_MAIN(TestNevControlFrames)
#include "tst_nevcontrolframes.moc"
