// SPDX-License-Identifier: MIT
#include "peldiagnostics.h"
#include "bytestream.h"
#include "pelwavdatachunk.h"
#include "pelwavinfodatahci.h"
#include "pelwavinfodatahf.h"
#include "pelwavsetupdata.h"

#include <QtTest>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>

namespace {

QByteArray u32(quint32 v)
{
    return QByteArray(reinterpret_cast<const char*>(&v), 4);
}

// Builds one tag with its text. A declared size of 0 or more replaces the true one, to make tags
// that lie about their length; it is 64 bits wide so that 0xFFFFFFFF stays distinct from the
// default of -1. No pad byte is added for odd texts.
QByteArray sub(const char* code, const QByteArray& body, qint64 declared = -1)
{
    return QByteArray(code, 4) + u32(quint32(declared < 0 ? body.size() : declared)) + body;
}

// Returns what the record writes. The filler 0xEE makes bytes that were counted but not written
// stand out, and the 16 spare bytes leave room for a result longer than the record announced.
QByteArray serialized(const PelWavInfoDataHCI& rec)
{
    QByteArray out(int(rec.serializedSize()) + 16, '\xEE');
    // Only the count starts at 7; the bytes still go to the start of the buffer. A record of 164
    // bytes leaves 171 here, and taking the 7 off again gives the length to keep.
    size_t size = 7; // serialize adds to what is there
    rec.serialize(&size, reinterpret_cast<uint8_t*>(out.data()));
    out.truncate(int(size - 7));
    return out;
}

// Reads a payload with the diagnostics redirected, so a test can check what was printed or leave
// it out by passing no string. The caller owns the record.
std::unique_ptr<PelWavInfoDataHF> parsed(const QByteArray& payload, std::string* printed = nullptr)
{
    std::ostringstream captured;
    std::ostream& old = PelDiagnostics::out();
    PelDiagnostics::setStream(captured);
    ByteStream s(reinterpret_cast<const uint8_t*>(payload.constData()), size_t(payload.size()));
    std::unique_ptr<PelWavInfoDataHF> rec(PelWavInfoDataHF::deserialize(&s));
    // Put back before the local stream goes away, since the diagnostics refer to it until then.
    PelDiagnostics::setStream(old);
    if (printed)
        *printed = captured.str();
    return rec;
}

// The single-channel example: one Hydrel HF logged alone.
void fillExample(PelWavInfoDataHCI& rec)
{
    // Index 1 is the first channel; index 0 belongs to the array master, which this example does
    // not set.
    rec.setNumChannels(1);
    rec.setCreator("PelWavLoggerV0  ");
    rec.setTime(1487000000);
    rec.setSerialNo(1234, 1);
    rec.setDeviceType(5, 1);
    rec.setVoltsPk(3);
    // Stored unsigned as 65356 and printed as -180.
    rec.setSensitivity(uint16_t(-180), 1);
    // Humidity and temperature are held in tenths: 455 is written as 45.5 and 215 as 21.5.
    rec.setHumidity(455, 1);
    rec.setTemperature(215, 1);
    rec.setSeqNum(512000);
}

// The C library's locale as a Qt application object leaves it for a user
// whose language writes a decimal comma.
class DecimalCommaLocale
{
public:
    // Asking with a null pointer only returns the current locale's name. It is copied into a
    // string at once, because a later call may overwrite the C library's own storage.
    DecimalCommaLocale()
        : m_old(std::setlocale(LC_ALL, nullptr))
    {
        // If the locale is not installed the call returns null and changes nothing; the test has
        // to ask ok() before it relies on the comma.
        m_ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~DecimalCommaLocale() { std::setlocale(LC_ALL, m_old.c_str()); }
    bool ok() const { return m_ok; }

private:
    std::string m_old;
    bool m_ok = false;
};

// A local zone with daylight saving, whatever the machine's own.
class BerlinTime
{
public:
    // Sets the zone for the life of the object, so it is restored even when a failed check leaves
    // the test early.
    BerlinTime()
        : m_old(qgetenv("TZ"))
    {
        qputenv("TZ", "Europe/Berlin");
        // The C library keeps the zone it has parsed, so it must be told to read the variable
        // again, here and after the restore.
        tzset();
    }
    ~BerlinTime()
    {
        // A null array means the variable was not set, which differs from set but empty; only then
        // is it removed.
        if (m_old.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_old);
        tzset();
    }

private:
    QByteArray m_old;
};

} // namespace

// The tests follow the record both ways: first the text and bytes written for a multi-channel
// file, then the reading of single-channel texts, then damaged input and the plain accessors.
class TestPelWavInfo : public QObject
{
    Q_OBJECT

private slots:
    void workedExample();
    void padding_data();
    void padding();
    void texts_data();
    void texts();
    void creationTimeField();
    void writeCreationTimeAcrossSeasons_data();
    void writeCreationTimeAcrossSeasons();
    void numbersInDecimalCommaLocale();
    void readFields_data();
    void readFields();
    void readCreationTimeAcrossSeasons_data();
    void readCreationTimeAcrossSeasons();
    void unknownTagsAreSkipped();
    void badPayloadsNeverCrash();
    void sizesAndAccessors();
};

void TestPelWavInfo::workedExample()
{
    PelWavInfoDataHCI rec(1);
    fillExample(rec);
    // The sizes add up to 4 + (8 + 16) + (8 + 24) + (8 + 24) + (8 + 64) = 164. The time is filled
    // up with NULs at its end, while the device list has its two extra blanks in front.
    const QByteArray expected = QByteArray("INFO") + sub("ISFT", "PelWavLoggerV0  ") +
        sub("ICRD", QByteArray("2017-02-13T15:33:20+00") + QByteArray(2, '\0')) +
        sub("IART", "   #1234,Hydrel HF #1234") +
        sub("ICMT", "Vpk=3.000000;V re 1uPa=,-180;%RH=,45.5;deg C=,21.5;Seq # =512000");
    const QByteArray got = serialized(rec);
    QCOMPARE(got.size(), 164);
    QCOMPARE(got, expected);
    // The size announced must equal the size written, since callers reserve the buffer by it.
    QCOMPARE(rec.serializedSize(), size_t(164));
}

// All rows fit one rule: the length grows by its remainder modulo 4. So 21 gains 1, 22 gains 2 and
// 23 gains 3 to make 26, which is even but no multiple of 4.
void TestPelWavInfo::padding_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("padded");
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("1 -> 2") << 1 << 2;
    QTest::newRow("21 -> 22") << 21 << 22;
    QTest::newRow("22 -> 24") << 22 << 24;
    QTest::newRow("23 -> 26") << 23 << 26;
    QTest::newRow("64 stays") << 64 << 64;
}

void TestPelWavInfo::padding()
{
    QFETCH(int, length);
    QFETCH(int, padded);
    const std::string text(size_t(length), 'x');
    const std::string out = PelWavInfoDataHCI::padded(text);
    QCOMPARE(int(out.size()), padded);
    // Blanks go in front: the text is right-aligned.
    QCOMPARE(out.substr(out.size() - text.size()), text);
    // The first character that is not blank marks where the text begins, 3 for the row of 23. An
    // empty text has none, so the search finds nothing.
    QCOMPARE(out.find_first_not_of(' '), padded == 0 ? std::string::npos : size_t(padded - length));
}

void TestPelWavInfo::texts_data()
{
    // The type and serial lists hold one entry more than there are channels, because index 0 is
    // the array master.
    QTest::addColumn<int>("channels");
    QTest::addColumn<QList<int>>("types"); // index 0..N
    QTest::addColumn<QList<int>>("serials"); // index 0..N
    QTest::addColumn<QString>("deviceList");
    QTest::addColumn<QString>("comment");

    // With no channels the value lists in the comment are empty, but their labels and the master's
    // entry in the device list remain.
    QTest::newRow("no channels") << 0 << QList<int> {0} << QList<int> {0} << " #0"
                                 << "Vpk=0.000000;V re 1uPa=;%RH=;deg C=;Seq # =0";
    // Type 8 at index 0 names the master. In the comment each channel adds a comma and a value, so
    // two channels give two values per label and none for the master.
    QTest::newRow("merged pair") << 2 << QList<int> {8, 5, 5} << QList<int> {0, 1234, 1235}
                                 << "HCI #0,Hydrel HF #1234,Hydrel HF #1235"
                                 << "Vpk=0.000000;V re 1uPa=,0,0;%RH=,0.0,0.0;deg C=,0.0,0.0;Seq # =0";
    // Only three device types have a name in a multi-channel file.
    QTest::newRow("unnamed type") << 2 << QList<int> {8, 2, 7} << QList<int> {0, 17, 18} << "HCI #0, #17,Hydrel AF #18"
                                  << "Vpk=0.000000;V re 1uPa=,0,0;%RH=,0.0,0.0;deg C=,0.0,0.0;Seq # =0";
    // Without an array master every index reports the first channel's serial.
    QTest::newRow("no master") << 2 << QList<int> {0, 5, 5} << QList<int> {99, 1234, 1235}
                               << " #1234,Hydrel HF #1234,Hydrel HF #1235"
                               << "Vpk=0.000000;V re 1uPa=,0,0;%RH=,0.0,0.0;deg C=,0.0,0.0;Seq # =0";
}

void TestPelWavInfo::texts()
{
    QFETCH(int, channels);
    QFETCH(QList<int>, types);
    QFETCH(QList<int>, serials);
    QFETCH(QString, deviceList);
    QFETCH(QString, comment);
    PelWavInfoDataHCI rec {uint8_t(channels)};
    rec.setNumChannels(uint8_t(channels));
    // The loop starts at 0, so the master's type and serial number are set too.
    for (int i = 0; i < types.size(); ++i) {
        rec.setDeviceType(uint8_t(types[i]), uint8_t(i));
        rec.setSerialNo(uint16_t(serials[i]), uint8_t(i));
    }
    QCOMPARE(QString::fromStdString(rec.deviceListText()), deviceList);
    QCOMPARE(QString::fromStdString(rec.commentText()), comment);
}

void TestPelWavInfo::creationTimeField()
{
    PelWavInfoDataHCI rec(1);
    rec.setNumChannels(1);
    // A negative time is before 1970; a five-digit year would not fit.
    rec.setTime(-1);
    QByteArray out = serialized(rec);
    // No creator was set, so the first tag is a bare header of 8 bytes and the time's tag follows
    // at 4 + 8 = 12, its text at 20.
    QCOMPARE(out.mid(4 + 8 + 0, 4), QByteArray("ICRD"));
    QCOMPARE(out.mid(20, 24), QByteArray("1969-12-31T23:59:59+00") + QByteArray(2, '\0'));
    rec.setTime(0);
    out = serialized(rec);
    QCOMPARE(out.mid(20, 24), QByteArray("1970-01-01T00:00:00+00") + QByteArray(2, '\0'));
}

// Both times are noon in UTC. In Berlin the clocks show 13:00 in winter and 14:00 in summer, so a
// text in local time would differ in both rows.
void TestPelWavInfo::writeCreationTimeAcrossSeasons_data()
{
    QTest::addColumn<int>("time");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("winter") << 1484481600 << QByteArray("2017-01-15T12:00:00+00");
    QTest::newRow("summer") << 1500120000 << QByteArray("2017-07-15T12:00:00+00");
}

void TestPelWavInfo::writeCreationTimeAcrossSeasons()
{
    // The creation time is written as UTC, not as the writer's local time,
    // in either season.
    QFETCH(int, time);
    QFETCH(QByteArray, text);
    const BerlinTime zone;
    PelWavInfoDataHCI rec(1);
    fillExample(rec);
    rec.setTime(time);
    const QByteArray out = serialized(rec);
    // The creator's text takes 16 bytes here, so the time's tag starts at 4 + 8 + 16 = 28 and its
    // text at 36.
    QCOMPARE(out.mid(4 + 8 + 16, 4), QByteArray("ICRD"));
    QCOMPARE(out.mid(4 + 8 + 16 + 8, 24), text + QByteArray(2, '\0'));
}

void TestPelWavInfo::numbersInDecimalCommaLocale()
{
    const DecimalCommaLocale comma;
    // Without the locale the checks below would pass under a decimal point and prove nothing, so
    // its absence fails the test.
    QVERIFY2(comma.ok(), "the de_DE.UTF-8 locale is missing: run tools/dev/setup");
    PelWavInfoDataHCI rec(1);
    fillExample(rec);
    // A comma also separates the values in this text, so 45,5 would look like two of them.
    QCOMPARE(QString::fromStdString(rec.commentText()),
        QString("Vpk=3.000000;V re 1uPa=,-180;%RH=,45.5;deg C=,21.5;Seq # =512000"));
    // A fraction with an exponent is read in full, not up to the point.
    const auto read = parsed(
        QByteArray("INFO") + sub("ICMT", "2.5e1 Vpk,-1.8e2 dB re 1V/uPa,4.57e1 %RH,2.19e1 deg C,8.5e2 max,7 seq"));
    QCOMPARE(qint64(read->voltsPk()), qint64(25));
    QCOMPARE(int(int16_t(read->sensitivity(1))), -180);
    // Read as 45.7 and kept in tenths. A reader that stopped at the point would give 40, one that
    // missed the exponent 45.
    QCOMPARE(int(read->humidity(1)), 457);
    QCOMPARE(int(read->temperature(1)), 219);
    QCOMPARE(read->maxCount(), 850);
}

void TestPelWavInfo::readFields_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("serial");
    QTest::addColumn<int>("time");
    QTest::addColumn<QString>("creator");
    QTest::addColumn<QString>("name");
    // The numbers are compared as integers in the record's own units, so humidity and temperature
    // stand in tenths.
    QTest::addColumn<QList<qint64>>("comment"); // volts, sens, hum, temp, max, seq

    const QList<qint64> none {0, 0, 0, 0, 0, 0};
    QTest::newRow("device list") << QByteArray("INFO") + sub("IART", "Hydrel HF #1234 ") << 5 << 1234 << 0 << ""
                                 << "" << none;
    // The 9 in the name is not taken for the serial number, which is read after the number sign.
    QTest::newRow("unknown device") << QByteArray("INFO") + sub("IART", QByteArray("Sonar 9 #77\0", 12)) << 255 << 77
                                    << 0 << ""
                                    << "" << none;
    // The leading zeros do not make the number octal: 0042 is 42, not 34.
    QTest::newRow("vocrel name is the smaller type")
        << QByteArray("INFO") + sub("IART", "Vocrel LF #0042") << 1 << 42 << 0 << ""
        << "" << none;
    QTest::newRow("list then time") << QByteArray("INFO") + sub("IART", "Hydrel AF #9") +
            sub("ICRD", "2017-02-13T15:33:20+00")
                                    << 7 << 9 << 1487000000 << ""
                                    << "" << none;
    // These rows vary what follows the seconds: a zone text, or nothing but the NUL. The time is
    // the same 1487000000 as with the usual suffix.
    QTest::newRow("time with zone text") << QByteArray("INFO") +
            sub("ICRD", QByteArray("2017-02-13T15:33:20 UTC\0", 24))
                                         << 0 << 0 << 1487000000 << ""
                                         << "" << none;
    QTest::newRow("time without suffix") << QByteArray("INFO") + sub("ICRD", QByteArray("2017-02-13T15:33:20\0", 20))
                                         << 0 << 0 << 1487000000 << ""
                                         << "" << none;
    // A text that is no time leaves the field at 0 and, as the last check of the test shows,
    // prints nothing.
    QTest::newRow("unreadable time") << QByteArray("INFO") + sub("ICRD", QByteArray("yesterday\0", 10)) << 0 << 0 << 0
                                     << ""
                                     << "" << none;
    // The declared sizes include the closing NULs, which must not end up in the strings.
    QTest::newRow("texts stop at NUL") << QByteArray("INFO") + sub("ISFT", QByteArray("RecFw 2.14\0\0", 12)) +
            sub("INAM", QByteArray("REC1234_20170213_153320\0", 24))
                                       << 0 << 0 << 0 << "RecFw 2.14"
                                       << "REC1234_20170213_153320" << none;
    QTest::newRow("comment") << QByteArray("INFO") +
            sub("ICMT", "3.0 Vpk,-180 dB re 1V/uPa,45.7 %RH,21.9 deg C,8388607 max,512000 seq")
                             << 0 << 0 << 0 << ""
                             << "" << QList<qint64> {3, -180, 457, 219, 8388607, 512000};
    // Units may be short or missing. -1.5 becomes -15 tenths, and 2.9 is expected as 2 because the
    // comparison drops the fraction.
    QTest::newRow("comment below zero") << QByteArray("INFO") + sub("ICMT", "2.9V,-3,0.5%,-1.5C,12,7") << 0 << 0 << 0
                                        << ""
                                        << "" << QList<qint64> {2, -3, 5, -15, 12, 7};
    // A field without a number stops the reading: it and the rest stay zero.
    QTest::newRow("comment with a gap") << QByteArray("INFO") + sub("ICMT", "3 V,-180,y,21,z,9") << 0 << 0 << 0 << ""
                                        << "" << QList<qint64> {3, -180, 0, 0, 0, 0};
    // The first field begins with a label, so reading stops there and even the numbers behind it
    // stay unread.
    QTest::newRow("multi-channel comment")
        << QByteArray("INFO") + sub("ICMT", "Vpk=3.000000;V re 1uPa=,-180;%RH=,45.5") << 0 << 0 << 0 << ""
        << "" << QList<qint64> {0, 0, 0, 0, 0, 0};
    QTest::newRow("model is skipped") << QByteArray("INFO") + sub("IPRD", QByteArray("QRz-TTT\0", 8)) +
            sub("IART", "Hydrel HF #5")
                                      << 5 << 5 << 0 << ""
                                      << "" << none;
}

void TestPelWavInfo::readFields()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, type);
    QFETCH(int, serial);
    QFETCH(int, time);
    QFETCH(QString, creator);
    QFETCH(QString, name);
    QFETCH(QList<qint64>, comment);
    std::string printed;
    const auto rec = parsed(payload, &printed);
    QCOMPARE(int(rec->deviceType()), type);
    QCOMPARE(int(rec->serialNo(1)), serial);
    QCOMPARE(rec->timestamp(), time);
    QCOMPARE(QString::fromStdString(rec->creatorStr()), creator);
    QCOMPARE(QString::fromStdString(rec->filename()), name);
    QCOMPARE(qint64(rec->voltsPk()), comment[0]);
    // The stored value is unsigned, so it is turned back to signed first; otherwise -180 would
    // compare as 65356.
    QCOMPARE(qint64(int16_t(rec->sensitivity(1))), comment[1]);
    QCOMPARE(qint64(rec->humidity(1)), comment[2]);
    QCOMPARE(qint64(rec->temperature(1)), comment[3]);
    QCOMPARE(qint64(rec->maxCount()), comment[4]);
    QCOMPARE(qint64(rec->seqNum()), comment[5]);
    // Tags the reader knows must pass in silence, the skipped model among them; unknown ones are
    // reported.
    QCOMPARE(QString::fromStdString(printed), QString());
}

void TestPelWavInfo::readCreationTimeAcrossSeasons_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("time");
    QTest::newRow("winter") << QByteArray("2017-01-15T12:00:00+00") << 1484481600;
    QTest::newRow("summer") << QByteArray("2017-07-15T12:00:00+00") << 1500120000;
    // On that night the clocks in Berlin jump from 02:00 to 03:00, so 02:30 does not exist as
    // local time and a conversion through the local zone would have to move it.
    QTest::newRow("night of the spring change") << QByteArray("2017-03-26T02:30:00+00") << 1490495400;
}

void TestPelWavInfo::readCreationTimeAcrossSeasons()
{
    // The recorded time is UTC: the local zone and its daylight saving
    // must not shift it, whatever season the reader runs in.
    QFETCH(QByteArray, text);
    QFETCH(int, time);
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const auto rec = parsed(QByteArray("INFO") + sub("ICRD", text));
    // The zone is put back before the first comparison, because a failed one returns from the test
    // at once and would leave Berlin set for the tests after it.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
    QCOMPARE(rec->timestamp(), time);
    // The stored time is turned into text again after the zone is restored, so the result must
    // match whatever zone the machine has.
    QCOMPARE(QString::fromStdString(rec->datetimeStr()), QString::fromLatin1(text));
}

void TestPelWavInfo::unknownTagsAreSkipped()
{
    std::string printed;
    // LIST and INFO are codes of the surrounding format, but as tags inside the list they are
    // unknown. The second has no text at all, so skipping must also work for a size of 0.
    const QByteArray payload = QByteArray("INFO") + sub("LIST", "abcd") + sub("INFO", "") + sub("IART", "Hydrel HF #8");
    const auto rec = parsed(payload, &printed);
    // The message has no blank between its words and the code, and the comparison is exact.
    QCOMPARE(QString::fromStdString(printed), QString("Ignoring tagLIST\nIgnoring tagINFO\n"));
    QCOMPARE(int(rec->serialNo()), 8);
    QCOMPARE(rec->deviceStr(1), std::string("Hydrel HF"));
    QCOMPARE(rec->modelStr(1), std::string("QRz-TTT"));
    QCOMPARE(int(rec->numChannels()), 1);
}

void TestPelWavInfo::badPayloadsNeverCrash()
{
    // Sizes up to 0xFFFFFFFF, texts running off the end, random bytes: the
    // reader takes what is there and stops at the end of the payload.
    const QList<QByteArray> crafted {
        QByteArray(),
        QByteArray("IN"),
        QByteArray("INFO") + sub("ICMT", "1,2,3", 0xFFFFFFFF),
        QByteArray("INFO") + sub("IART", "Hydrel HF 1234", 0xFFFFFFFF),
        QByteArray("INFO") + sub("IART", "#99999999999999", 2),
        QByteArray("INFO") + sub("ICRD", "99999-99-99T99:99:99", 0xFFFFFFF0),
        QByteArray("INFO") + sub("ICMT", "1e40,1e40,1e40,-1e40,1e40,99999999999999999999999"),
        QByteArray("INFO") + sub("ISFT", "", 0xFFFFFFFF) + "ICMT",
        QByteArray(300, '\0'),
    };
    for (const QByteArray& payload : crafted) {
        const auto rec = parsed(payload);
        // Even an empty payload must yield a record, as the other tests use the result without
        // asking for null.
        QVERIFY(rec);
    }
    std::mt19937 rng(12345);
    const char* codes[] = {"IART", "ICRD", "ICMT", "ISFT", "INAM", "IPRD", "LIST"};
    for (int round = 0; round < 3000; ++round) {
        QByteArray payload("INFO");
        // Zero to four tags, so a payload with nothing behind INFO is tried too.
        const int parts = int(rng() % 5);
        for (int p = 0; p < parts; ++p) {
            QByteArray body(int(rng() % 40), '\0');
            // The letters are drawn from those of numbers, separators and device names, with a NUL
            // among them, so that random texts get past the first character of the parsers more
            // often than plain noise would.
            for (char& c : body)
                c = char("0123456789#,.- eE+HydrelAF\0"[rng() % 27]);
            // About one tag in four declares a random size instead of its own, which can be
            // anything up to 0xFFFFFFFF.
            const quint32 size = rng() % 4 == 0 ? quint32(rng()) : quint32(body.size());
            payload += sub(codes[rng() % 7], body, size);
        }
        // About a third of the payloads are cut at a random place, possibly inside a tag's header
        // or even within INFO.
        if (rng() % 3 == 0)
            payload.truncate(int(rng() % (payload.size() + 1)));
        QVERIFY(parsed(payload));
    }
}

void TestPelWavInfo::sizesAndAccessors()
{
    PelWavSetupData setup;
    QVERIFY(setup.isBigEndian());
    setup.setBitDepth(24);
    QCOMPARE(setup.bytesPerSample(), 3u);
    PelWavDataChunk chunk;
    chunk.setBitDepth(24);
    chunk.setNumChannels(2);
    chunk.setNumSamples(100);
    // 100 samples of 2 channels with 3 bytes each.
    QCOMPARE(chunk.dataSize(), 600u);

    PelWavInfoDataHCI hci(2);
    // The setter drops the fraction towards zero: 3.9 becomes 3 and -2.7 becomes -2, where
    // rounding down would give -3.
    hci.setVoltsPk(3.9f);
    QCOMPARE(hci.voltsPk(), 3.0f);
    hci.setVoltsPk(-2.7f);
    QCOMPARE(hci.voltsPk(), -2.0f);
    // Out of the record: read as zero, not stored, no crash.
    hci.setSerialNo(77, 9);
    QCOMPARE(int(hci.serialNo(9)), 0);
    // Fields that were not set read as empty or zero, as does what this kind of record does not
    // hold.
    QCOMPARE(hci.modelStr(1), std::string());
    QCOMPARE(hci.datetimeStr(), std::string());
    QCOMPARE(hci.maxCount(), 0);
    // This kind of record is only written: its reader returns null, unlike the single-channel one,
    // which returns a record.
    QVERIFY(!PelWavInfoDataHCI::deserialize(nullptr));

    PelWavInfoDataHF hf;
    // The single-channel record ignores other counts and stays at 1.
    hf.setNumChannels(4);
    QCOMPARE(int(hf.numChannels()), 1);
    hf.setDeviceType(13, 1);
    QCOMPARE(hf.deviceStr(1), std::string("Unrecognized Device"));
    hf.setTime(0);
    QCOMPARE(hf.datetimeStr(), std::string("1970-01-01T00:00:00+00"));
    // Here it is the other way round: this record is only read. Serializing adds nothing to the
    // count and does not touch the buffer, so a null one will do.
    size_t size = 0;
    hf.serialize(&size, nullptr);
    QCOMPARE(size, size_t(0));
}

// Without an application object Qt does not set the C locale from the environment, so the tests
// start with a decimal point unless they choose otherwise.
QTEST_APPLESS_MAIN(TestPelWavInfo)
#include "tst_pelwavinfo.moc"
