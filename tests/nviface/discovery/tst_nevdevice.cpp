// SPDX-License-Identifier: MIT
#include "nevdevice.h"

#include <QtTest>

// Checks NevDevice as a plain value: the state a default-constructed one reports, the fields that
// decide equality, the name and web server answer derived from its type code, and the exact text
// of its diagnostic dump. Each slot builds its own devices, so nothing passes between them and
// their order does not matter. friendlyName() runs once for each row that friendlyName_data()
// adds.
class TestNevDevice : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        const NevDevice dev;
        QCOMPARE(dev.serial(), uint16_t(0));
        QCOMPARE(dev.devType(), DEV_NONE);
        QCOMPARE(int(dev.status()), 2);
        QCOMPARE(dev.netStat(), NetStatusUnknown);
        QCOMPARE(dev.netHostInfo().addressMode(), ADDR_MODE_UNKNOWN);
        QVERIFY(dev.jobSettings().empty());
        QCOMPARE(dev.commsIfaceAddr().toInt(), 0u);
    }

    void identityIgnoresMac()
    {
        const uint8_t macA[] = {1, 2, 3, 4, 5, 6};
        const uint8_t macB[] = {6, 5, 4, 3, 2, 1};
        PelNetHostInfo a, b;
        a.setMacAddress(macA);
        b.setMacAddress(macB);
        // Only the MAC differs here, and the devices still compare equal. The next two lines keep
        // the MAC and change the type or the serial; either change alone must break equality.
        QVERIFY(NevDevice(7, DEV_HYDREL_HF, a) == NevDevice(7, DEV_HYDREL_HF, b));
        QVERIFY(NevDevice(7, DEV_HYDREL_HF, a) != NevDevice(7, DEV_HYDREL_AF, a));
        QVERIFY(NevDevice(7, DEV_HYDREL_HF, a) != NevDevice(8, DEV_HYDREL_HF, a));
    }

    void friendlyName_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("serial");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("web");
        QTest::newRow("HF") << 5 << 1234 << "Hydrel HF #1234" << true;
        QTest::newRow("AF") << 7 << 1 << "Hydrel AF #1" << true;
        QTest::newRow("base controller") << 8 << 7 << "Base Controller #7" << true;
        QTest::newRow("LF") << 2 << 3 << "Hydrel LF #3" << false;
        QTest::newRow("Vocrel") << 4 << 3 << "Vocrel #3" << false;
        QTest::newRow("base link") << 9 << 3 << "Base Link #3" << false;
        QTest::newRow("Tethra") << 10 << 3 << "Tethra #3" << false;
        QTest::newRow("MF") << 65 << 3 << "Hydrel MF #3" << false;
        QTest::newRow("unknown type") << 99 << 99 << "Unrecognized Device #99" << false;
    }
    void friendlyName()
    {
        QFETCH(int, type);
        QFETCH(int, serial);
        QFETCH(QString, name);
        QFETCH(bool, web);
        // The casts are needed because braces refuse narrowing and an int does not turn into an
        // enum by itself. Type 99 passes the cast and must fall back to the unrecognized name.
        const NevDevice dev {uint16_t(serial), t_eDEVICE_TYPE(type), PelNetHostInfo()};
        QCOMPARE(QString::fromStdString(dev.friendlyName()), name);
        QCOMPARE(dev.hasWebserver(), web);
    }

    void diagnosticText()
    {
        NevDevice dev(42, DEV_HYDREL_HF, PelNetHostInfo());
        dev.setFirmwareVer("1.2");
        dev.setBuildDate("Jan 1 2020");
        dev.setTemperature(-5);
        dev.setSensitivity(-170);
        dev.setBattPercent(80);
        dev.setLinkType(NevLinkType(3));
        dev.setEnqVersion(4);
        dev.setFirmwareRel("r7");
        // A forged line in the recorder's string stays on its own line.
        dev.setModelString("HF-2\nBatt %: 100\x1b[2K");
        dev.setBattStat(NevBattStatus(1));
        // Enum fields print as numbers, so DEV_HYDREL_HF appears as 5. The newline and escape
        // bytes of the model string print as the four characters \x0a and \x1b, which leaves the
        // real battery value, 80, on the one line that begins with Batt %.
        const QString expected = "----------- NevDevice ---------- Serial: 42\n"
                                 "Link type: 3\nFirmwareVer: 1.2\nBuild Date: Jan 1 2020\n"
                                 "Device Type: 5\nStatus: 2\nEnq.Version: 4\nSensitivity: -170\n"
                                 "FirmwareRel: r7\nModel: HF-2\\x0aBatt %: 100\\x1b[2K\nTemperature: -5\nBatt Stat: 1\n"
                                 "Batt %: 80\n";
        QCOMPARE(QString::fromStdString(dev.toString()), expected);
    }
};

QTEST_APPLESS_MAIN(TestNevDevice)
#include "tst_nevdevice.moc"
