// SPDX-License-Identifier: MIT
#include "nevutil.h"
#include "pelipaddr.h"
#include "pelmacaddr.h"
#include "pelnethostinfo.h"

#include <QtTest>

#include <algorithm>
#include <memory>
#include <unordered_set>

class TestCoreValues : public QObject
{
    Q_OBJECT

private slots:
    void macText_data()
    {
        // Each row needs exactly six octets, because the constructor takes a bare pointer without
        // a length.
        QTest::addColumn<QByteArray>("octets");
        QTest::addColumn<QString>("text");
        // The array is printed from its end: the last octet, ab, comes first, in lower-case hex
        // with two digits each.
        QTest::newRow("last byte first") << QByteArray::fromHex("0102030405ab") << "ab:05:04:03:02:01";
        QTest::newRow("zero") << QByteArray(6, '\0') << "00:00:00:00:00:00";
        QTest::newRow("all ff") << QByteArray(6, '\xff') << "ff:ff:ff:ff:ff:ff";
    }
    void macText()
    {
        QFETCH(QByteArray, octets);
        QFETCH(QString, text);
        const PelMacAddr mac(reinterpret_cast<const uint8_t*>(octets.constData()));
        QCOMPARE(QString::fromStdString(mac.toString()), text);
        QVERIFY(mac == PelMacAddr(reinterpret_cast<const uint8_t*>(octets.constData())));
    }

    void macEquality()
    {
        // The two differ only in the last octet, so the comparison has to reach all six.
        const uint8_t a[] = {1, 2, 3, 4, 5, 6};
        const uint8_t b[] = {1, 2, 3, 4, 5, 7};
        QVERIFY(PelMacAddr(a) != PelMacAddr(b));
        QVERIFY(PelMacAddr() == PelMacAddr());
        PelMacAddr c;
        c.setOctets(b);
        QVERIFY(c == PelMacAddr(b));
    }

    // The key tells apart any two addresses, whichever byte differs, and
    // the same address always gives the same key and hash.
    void macKey()
    {
        const uint8_t base[] = {0x00, 0x50, 0xC2, 0x11, 0x22, 0x33};
        const PelMacAddr mac(base);
        QCOMPARE(mac.key(), quint64(0x0050C2112233));
        std::unordered_set<PelMacAddr> seen {mac};
        for (int i = 0; i < 6; ++i) {
            uint8_t other[6];
            std::copy(base, base + 6, other);
            other[i] ^= 0x80;
            QVERIFY2(PelMacAddr(other).key() != mac.key(), qPrintable(QString::number(i)));
            seen.insert(PelMacAddr(other));
        }
        seen.insert(PelMacAddr(base));
        QCOMPARE(seen.size(), size_t(7));
        QCOMPARE(PelMacAddr().key(), quint64(0));
    }

    void ipForms()
    {
        const uint8_t octets[] = {192, 168, 1, 10};
        const PelIpAddr ip(octets);
        QCOMPARE(ip.toInt(), 0xC0A8010Au);
        QCOMPARE(QString::fromStdString(ip.toString()), QString("192.168.1.10"));
        std::unique_ptr<uint8_t[]> back(ip.toArray());
        QCOMPARE(
            QByteArray(reinterpret_cast<char*>(back.get()), 4), QByteArray(reinterpret_cast<const char*>(octets), 4));
        QCOMPARE(QString::fromStdString(PelIpAddr().toString()), QString("0.0.0.0"));
        QCOMPARE(QString::fromStdString(PelIpAddr(0xFFFFFFFFu).toString()), QString("255.255.255.255"));
        QVERIFY(PelIpAddr(5u) != PelIpAddr(6u));
    }

    // The rows sit on both sides of each limit: up to 127 the mask has 8 bits, from 128 to 191 it
    // has 16, and from 192 on 24. 224 and above have no case of their own and get 24 bits too.
    void defaultMask_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<QString>("mask");
        QTest::newRow("10") << 10 << "255.0.0.0";
        QTest::newRow("127") << 127 << "255.0.0.0";
        QTest::newRow("128") << 128 << "255.255.0.0";
        QTest::newRow("191") << 191 << "255.255.0.0";
        QTest::newRow("192") << 192 << "255.255.255.0";
        QTest::newRow("224") << 224 << "255.255.255.0";
        QTest::newRow("255") << 255 << "255.255.255.0";
    }
    void defaultMask()
    {
        QFETCH(int, first);
        QFETCH(QString, mask);
        QCOMPARE(QString::fromStdString(PelIpAddr(PelIpAddr::defaultMask(uint8_t(first))).toString()), mask);
    }

    void hostInfoEquality()
    {
        const uint8_t mac[] = {1, 2, 3, 4, 5, 6};
        // The fourth number is the DNS address, as a.dns() confirms below.
        const PelNetHostInfo a(0x0A000001, 0xFF000000, 0x0A0000FE, 0x08080808, mac, ADDR_MODE_DHCP);
        PelNetHostInfo b = a;
        QVERIFY(a == b);
        b.setAddressMode(ADDR_MODE_STATIC);
        QVERIFY(a != b);
        // b starts from a fresh copy each time, so every inequality comes from one changed field
        // alone.
        b = a;
        b.setDns(0x01010101u);
        QVERIFY(a != b);
        QCOMPARE(a.dns().toInt(), 0x08080808u);
        const PelNetHostInfo zero;
        QCOMPARE(zero.addressMode(), ADDR_MODE_UNKNOWN);
        QCOMPARE(zero.ipAddress().toInt(), 0u);
        // Building from a PelIpAddr or from the plain number must give equal objects.
        QVERIFY(PelNetHostInfo(PelIpAddr(7u)) == PelNetHostInfo(7u));
    }

    // Values 1 and 6 share a name. Gaps such as 13 and values past the end, such as 99, get the
    // text for unrecognized devices, while -1 has a text of its own.
    void deviceTypeNames_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("name");
        QTest::newRow("unsupported") << -1 << "Unsupported device";
        QTest::newRow("none") << 0 << "No device";
        QTest::newRow("LF A") << 1 << "Vocrel LF";
        QTest::newRow("HF") << 5 << "Hydrel HF";
        QTest::newRow("LF B") << 6 << "Vocrel LF";
        QTest::newRow("base controller") << 8 << "Base Controller";
        QTest::newRow("relay") << 12 << "Relay Board";
        QTest::newRow("gap 13") << 13 << "Unrecognized Device";
        QTest::newRow("MF") << 65 << "Hydrel MF";
        QTest::newRow("Tamsk") << 66 << "Tamsk";
        QTest::newRow("99") << 99 << "Unrecognized Device";
    }
    void deviceTypeNames()
    {
        QFETCH(int, value);
        QFETCH(QString, name);
        QCOMPARE(QString::fromStdString(NevUtil::deviceTypeStr(t_eDEVICE_TYPE(value))), name);
    }

    // The name must match in full and in case. A shared name gives the smallest value, so 6 does
    // not survive the way to text and back. An unknown name gives -1, the same as "Unsupported
    // device", and the caller cannot tell the two apart.
    void deviceTypeByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("value");
        QTest::newRow("shared name takes smallest") << "Vocrel LF" << 1;
        QTest::newRow("lower case") << "vocrel lf" << -1;
        QTest::newRow("exact") << "Base Link" << 9;
        QTest::newRow("prefix only") << "Base" << -1;
        QTest::newRow("unsupported") << "Unsupported device" << -1;
        QTest::newRow("none") << "No device" << 0;
    }
    void deviceTypeByName()
    {
        QFETCH(QString, name);
        QFETCH(int, value);
        QCOMPARE(int(NevUtil::deviceType(name.toStdString())), value);
    }

    void linkTypes_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("name");
        QTest::newRow("unknown") << 0 << "Link Type Unknown";
        QTest::newRow("ethernet") << 3 << "Ethernet";
        QTest::newRow("rs485") << 5 << "Serial RS485";
        // Values above and below the known range fall back to the text of 0.
        QTest::newRow("out of range") << 9 << "Link Type Unknown";
        QTest::newRow("negative") << -2 << "Link Type Unknown";
    }
    void linkTypes()
    {
        QFETCH(int, value);
        QFETCH(QString, name);
        QCOMPARE(QString::fromStdString(NevUtil::linkTypeStr(t_eLINKBOARD(value))), name);
    }

    // An unknown, empty or wrongly cased name gives 0 here, where deviceType() gives -1.
    void linkTypeByName()
    {
        QCOMPARE(int(NevUtil::linkType("Ethernet")), 3);
        QCOMPARE(int(NevUtil::linkType("")), 0);
        QCOMPARE(int(NevUtil::linkType("ethernet")), 0);
        QCOMPARE(int(NevUtil::linkType("Serial RS422")), 4);
    }

    void dateStamps_data()
    {
        QTest::addColumn<qint64>("time");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("wav");
        QTest::addColumn<QString>("fname");
        QTest::newRow("epoch") << qint64(0) << ""
                               << "1970-01-01T00:00:00+00"
                               << "19700101_000000";
        QTest::newRow("example") << qint64(1487000000) << "1234_"
                                 << "2017-02-13T15:33:20+00"
                                 << "1234_20170213_153320";
        QTest::newRow("leap day") << qint64(1709164800) << "AMX5_"
                                  << "2024-02-29T00:00:00+00"
                                  << "AMX5_20240229_000000";
    }
    void dateStamps()
    {
        QFETCH(qint64, time);
        QFETCH(QString, prefix);
        QFETCH(QString, wav);
        QFETCH(QString, fname);
        const time_t t = time_t(time);
        QCOMPARE(QString::fromStdString(NevUtil::wavDateStamp(t)), wav);
        QCOMPARE(QString::fromStdString(NevUtil::dateTimeFname(prefix.toStdString(), t)), fname);
    }

    void dateStampsIgnoreLocalZone()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
        QCOMPARE(QString::fromStdString(NevUtil::dateTimeFname("", 1487000000)), QString("20170213_153320"));
        qunsetenv("TZ");
        tzset();
    }
};

QTEST_APPLESS_MAIN(TestCoreValues)
#include "tst_corevalues.moc"
