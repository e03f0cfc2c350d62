// SPDX-License-Identifier: MIT
// Finding recordings by time range on several simulated recorders at once.

#include "fakeftpserver.h"
#include "nevftpfilefinder.h"
#include "recordingtree.h"
#include "utctime.h"
#include "vsftpdserver.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Checks which listed entries a NevFtpFileFinder keeps and when it reports them. Two tests hand
// made-up entries to handleListInfo() after a search with no addresses; the others list directory
// trees through VsftpdServer, one of them with a FakeFtpServer that never answers. initTestCase()
// builds the trees and servers once and collects the names expected from each in m_inRangeA and
// m_inRangeB, which the later tests compare with. Where signals matter, a FinderLog records them,
// and it has to be attached before findFilesInTimeRange() is called.
static QUrlInfo entry(const QString& name)
{
    QUrlInfo i;
    i.setName(name);
    i.setFile(true);
    i.setSize(100);
    return i;
}

// What a finder emits, in order.
struct FinderLog
{
    // The lambdas capture this and the connections name no receiver object, so they last as long
    // as the finder. The log must therefore stay where it was built, neither copied nor moved,
    // while signals can still come.
    explicit FinderLog(NevFtpFileFinder* f)
    {
        QObject::connect(f, &NevFtpFileFinder::filesFound, [this](QList<QUrlInfo>& files) {
            events << QStringLiteral("found %1").arg(files.size());
            QStringList names;
            for (const QUrlInfo& i : files)
                names << i.name();
            found << names;
        });
        QObject::connect(f, &NevFtpFileFinder::timeout, [this] { events << QStringLiteral("timeout"); });
    }
    // Holds "found N" and "timeout" in the order of emission, so a single comparison checks kind,
    // count and order.
    QStringList events;
    // One list of names per filesFound. A timeout adds nothing here, so the indexes need not match
    // those of events.
    QList<QStringList> found;
};

class TestNevFtpFileFinder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void namesAndRange_data();
    void namesAndRange();
    void ignoredEntriesDoNotRestartTheTimer_data();
    void ignoredEntriesDoNotRestartTheTimer();
    void twoDevices();
    void noMatches();
    void deviceWithoutData();
    void silentDevice_data();
    void silentDevice();
    void secondSearchWithoutInitialize();

private:
    // Declared first and so destroyed last: the servers and trees that use this directory are gone
    // before it is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<RecordingTree> m_treeA, m_treeB, m_treeEmpty;
    VsftpdServer m_a, m_b, m_noData;
    QStringList m_inRangeA, m_inRangeB;
};

void TestNevFtpFileFinder::initTestCase()
{
    // Qt Test calls this before the other tests, and a failed check here keeps them from running
    // against missing servers.
    QVERIFY(m_dir.isValid());
    QDir(m_dir.path()).mkpath("a");
    QDir(m_dir.path()).mkpath("b");
    QDir(m_dir.path()).mkpath("empty");
    m_treeA.reset(new RecordingTree(m_dir.path() + "/a"));
    m_treeB.reset(new RecordingTree(m_dir.path() + "/b"));
    m_treeEmpty.reset(new RecordingTree(m_dir.path() + "/empty", false));

    // Recorder A: a day of recordings around the range, and notes.
    m_inRangeA << m_treeA->addRecording("HYD1001", utc(2020, 1, 1, 0, 0, 0));
    m_inRangeA << m_treeA->addRecording("HYD1001", utc(2020, 1, 1, 12, 0, 0));
    // Same time stamp as the .wav before it. The note counts as an entry of its own, which brings
    // recorder A to four names in range.
    m_inRangeA << m_treeA->addRecording("HYD1001", utc(2020, 1, 1, 12, 0, 0), 0, ".txt");
    m_inRangeA << m_treeA->addRecording("HYD1001", utc(2020, 1, 1, 23, 59, 59));
    // One second before the day, and below it the first second after. Neither is added to
    // m_inRangeA, so a finder that is off by one second at either end reports too many names.
    m_treeA->addRecording("HYD1001", utc(2019, 12, 31, 23, 59, 59));
    m_treeA->addRecording("HYD1001", utc(2020, 1, 2, 0, 0, 0));
    m_treeA->addFile("README", "not a recording");
    // Its stamp lies inside the range; the upper-case extension alone keeps it out of the expected
    // names.
    m_treeA->addFile("HYD1001_20200101_130000.WAV", "upper case");
    QDir(m_treeA->dataDir()).mkdir("HYD1001_20200101_140000.wav.d");
    // Recorder B
    m_inRangeB << m_treeB->addRecording("HYD2002", utc(2020, 1, 1, 6, 30, 0));
    m_treeB->addRecording("HYD2002", utc(2020, 3, 1, 6, 30, 0));
    RecordingTree::openUp(m_dir.path());

    // The finder is given addresses and nothing else, so each simulated recorder needs an address
    // of its own.
    QVERIFY2(m_a.start(m_treeA->root(), VsftpdServer::recorderAddress(1)), qPrintable(m_a.errorString()));
    QVERIFY2(m_b.start(m_treeB->root(), VsftpdServer::recorderAddress(2)), qPrintable(m_b.errorString()));
    QVERIFY2(m_noData.start(m_treeEmpty->root(), VsftpdServer::recorderAddress(3)), qPrintable(m_noData.errorString()));
}

void TestNevFtpFileFinder::namesAndRange_data()
{
    // What a matching name says is kept beside its entry, so that nobody
    // reads the name again; the others leave nothing behind.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QDateTime>("start");
    // Stands in the rows that do not match; namesAndRange() reads the serial and start columns
    // just for matching names.
    const QDateTime none;
    QTest::newRow("inside") << "HYD1234_20200101_120000.wav" << true << "1234" << utc(2020, 1, 1, 12, 0, 0);
    QTest::newRow("next day") << "HYD1234_20200102_000000.wav" << false << "" << none;
    QTest::newRow("day before") << "HYD1234_20191231_235959.wav" << false << "" << none;
    QTest::newRow("at the start") << "HYD1234_20200101_000000.wav" << true << "1234" << utc(2020, 1, 1);
    QTest::newRow("at the end") << "HYD1234_20200101_235959.wav" << true << "1234" << utc(2020, 1, 1, 23, 59, 59);
    QTest::newRow("notes") << "HYD77_20200101_120001.txt" << true << "77" << utc(2020, 1, 1, 12, 0, 1);
    QTest::newRow("upper-case extension") << "HYD1234_20200101_120000.WAV" << false << "" << none;
    QTest::newRow("other extension") << "HYD1234_20200101_120000.bin" << false << "" << none;
    QTest::newRow("two parts") << "HYD1234_20200101.wav" << false << "" << none;
    // Parts after the time are ignored: the serial and start come out as if "_ch2" were not there.
    QTest::newRow("more parts") << "HYD1234_20200101_120000_ch2.wav" << true << "1234" << utc(2020, 1, 1, 12, 0, 0);
    QTest::newRow("date does not read") << "HYD1234_2020011_120000.wav" << false << "" << none;
    QTest::newRow("time does not read") << "HYD1234_20200101_126000.wav" << false << "" << none;
    QTest::newRow("empty parts") << "__.wav" << false << "" << none;
    // The first three characters are dropped without being compared with "HYD", so "MERGED" gives
    // the serial "GED".
    QTest::newRow("merged file") << "MERGED_20200101_153000.wav" << true << "GED" << utc(2020, 1, 1, 15, 30, 0);
}

void TestNevFtpFileFinder::namesAndRange()
{
    QFETCH(QString, name);
    QFETCH(bool, matches);
    NevFtpFileFinder finder;
    QStringList none;
    // The empty address list sets the range without contacting a device, so the entries below are
    // the finder's whole input.
    finder.findFilesInTimeRange(none, utc(2020, 1, 1), utc(2020, 1, 1, 23, 59, 59));
    // A name that surely matches goes first. A refused name must then leave exactly this one
    // result and its stamp, and a kept one must be appended behind it.
    finder.handleListInfo(entry(QStringLiteral("HYD9_20200101_000001.wav")));
    finder.handleListInfo(entry(name));
    QCOMPARE(finder.results().size(), matches ? 2 : 1);
    // Results and stamps run in parallel: the stamp at an index belongs to the result at the same
    // index.
    QCOMPARE(finder.stamps().size(), finder.results().size());
    QCOMPARE(finder.stamps().first().serial, QStringLiteral("9"));
    if (matches) {
        QCOMPARE(finder.results().last().name(), name);
        QTEST(finder.stamps().last().serial, "serial");
        QTEST(finder.stamps().last().start, "start");
        // QDateTime compares instants, so an equal local time would pass the line above; the time
        // spec needs its own check.
        QCOMPARE(finder.stamps().last().start.timeSpec(), Qt::UTC);
    }
    finder.initialize();
    QVERIFY(finder.results().isEmpty());
    QVERIFY(finder.stamps().isEmpty());
}

void TestNevFtpFileFinder::ignoredEntriesDoNotRestartTheTimer_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("restarts");
    // A well-formed recording name counts as activity even when its date is outside the range.
    QTest::newRow("out-of-range recording restarts") << "HYD1_20210101_000000.wav" << true;
    QTest::newRow("upper-case WAV does not") << "HYD1_20200101_000000.WAV" << false;
    QTest::newRow("other file does not") << "README" << false;
}

void TestNevFtpFileFinder::ignoredEntriesDoNotRestartTheTimer()
{
    QFETCH(QString, name);
    QFETCH(bool, restarts);
    NevFtpFileFinder finder;
    QCOMPARE(finder.collectTimeout(), 30000);
    finder.setCollectTimeout(600);
    FinderLog log(&finder);
    QStringList none;
    finder.findFilesInTimeRange(none, utc(2020, 1, 1), utc(2020, 1, 2));
    // The timer is looked up by its object name, so renaming it in the finder breaks this test.
    auto* collect = finder.findChild<QTimer*>("timerCollect");
    QVERIFY(collect && collect->isActive());
    // Once some of the wait has run, the entry comes: a restart gives the
    // wait back whole (a wait that ran out meanwhile stays ended).
    QTRY_VERIFY(collect->remainingTime() < 550);
    const int before = collect->remainingTime();
    finder.handleListInfo(entry(name));
    const int after = collect->remainingTime();
    // With 540 ms left, a restart lifts the reading to about 600, while an ignored entry leaves it
    // at 540 or less.
    QVERIFY2((after > before) == restarts, qPrintable(QString("%1 ms left, then %2").arg(before).arg(after)));
    QTRY_COMPARE(log.events, QStringList {"timeout"}); // nothing found: no filesFound
}

// Both devices listed at once; one result signal, after both have ended.
void TestNevFtpFileFinder::twoDevices()
{
    NevFtpFileFinder finder;
    FinderLog log(&finder);
    QStringList addresses {m_a.address(), m_b.address()};
    finder.findFilesInTimeRange(addresses, utc(2020, 1, 1), utc(2020, 1, 1, 23, 59, 59));
    QTRY_VERIFY_WITH_TIMEOUT(!log.events.isEmpty(), 10000);
    // The wait above ends at the first event. This pause gives a wrong second signal time to
    // arrive before the events are compared.
    QTest::qWait(300);
    // Four names from A and one from B give "found 5".
    QCOMPARE(log.events, QStringList {QStringLiteral("found %1").arg(m_inRangeA.size() + m_inRangeB.size())});
    QStringList names = log.found.first();
    // The two listings may arrive interleaved in any order, so both sides are sorted.
    names.sort();
    QStringList expected = m_inRangeA + m_inRangeB;
    expected.sort();
    QCOMPARE(names, expected);
    for (const QUrlInfo& i : finder.results()) {
        if (i.name() == m_inRangeA.first())
            QCOMPARE(i.size(), QFileInfo(m_treeA->dataDir() + "/" + i.name()).size());
    }
}

void TestNevFtpFileFinder::noMatches()
{
    NevFtpFileFinder finder;
    FinderLog log(&finder);
    QStringList addresses {m_a.address(), m_b.address()};
    // When all devices finish without a match, filesFound still comes, with an empty list. That
    // differs from running into the collect timeout with nothing found, where timeout comes alone.
    finder.findFilesInTimeRange(addresses, utc(1999, 1, 1), utc(1999, 12, 31));
    QTRY_VERIFY_WITH_TIMEOUT(!log.events.isEmpty(), 10000);
    QTest::qWait(300);
    QCOMPARE(log.events, QStringList {"found 0"});
}

// A device without "Data" ends with an error and counts as finished.
void TestNevFtpFileFinder::deviceWithoutData()
{
    NevFtpFileFinder finder;
    FinderLog log(&finder);
    QStringList addresses {m_noData.address(), m_b.address()};
    // Has to be set before the search starts. Qt Test also fails the test if the message never
    // appears, so this proves that the error was reported.
    QTest::ignoreMessage(QtDebugMsg, "List info error!!");
    finder.findFilesInTimeRange(addresses, utc(2020, 1, 1), utc(2020, 1, 1, 23, 59, 59));
    QTRY_VERIFY_WITH_TIMEOUT(!log.events.isEmpty(), 10000);
    QTest::qWait(300);
    QCOMPARE(log.events, QStringList {QStringLiteral("found %1").arg(m_inRangeB.size())});
    QCOMPARE(log.found.first(), m_inRangeB);
}

void TestNevFtpFileFinder::silentDevice_data()
{
    QTest::addColumn<bool>("withWorkingDevice");
    QTest::newRow("beside a working device") << true;
    QTest::newRow("alone") << false;
}

// A device that accepts and never answers: after the inactivity limit the
// search ends with what it has, then timeout().
void TestNevFtpFileFinder::silentDevice()
{
    QFETCH(bool, withWorkingDevice);
    FakeFtpServer silent;
    silent.silent = true;
    // The finder's addresses carry no port, so the fake server has to sit on 21, the standard FTP
    // port. Binding it can need extra rights.
    QVERIFY(silent.listen(QHostAddress(QStringLiteral("127.0.0.7")), 21));
    NevFtpFileFinder finder;
    // The default of 30000 ms would outlast the 10 s wait below.
    finder.setCollectTimeout(1500);
    FinderLog log(&finder);
    QStringList addresses {QStringLiteral("127.0.0.7")};
    if (withWorkingDevice)
        addresses << m_a.address();
    QElapsedTimer t;
    t.start();
    finder.findFilesInTimeRange(addresses, utc(2020, 1, 1), utc(2020, 1, 1, 23, 59, 59));
    QTRY_VERIFY_WITH_TIMEOUT(log.events.contains("timeout"), 10000);
    // Qt's default timers may fire up to 5 percent early, here 75 ms, so the bound is a little
    // below 1500.
    QVERIFY(t.elapsed() >= 1400);
    if (withWorkingDevice) {
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(log.events, (QStringList {QStringLiteral("found %1").arg(m_inRangeA.size()), "timeout"}));
    } else {
        QCOMPARE(log.events, QStringList {"timeout"});
    }
}

// Without initialize() a second search lists the earlier devices again and
// adds to the earlier results, each entry once per listing.
void TestNevFtpFileFinder::secondSearchWithoutInitialize()
{
    NevFtpFileFinder finder;
    FinderLog log(&finder);
    QStringList first {m_a.address()};
    finder.findFilesInTimeRange(first, utc(2020, 1, 1), utc(2020, 1, 1, 23, 59, 59));
    QTRY_COMPARE_WITH_TIMEOUT(log.events.size(), 1, 10000);
    QCOMPARE(finder.results().size(), m_inRangeA.size());

    QStringList second {m_b.address()};
    finder.findFilesInTimeRange(second, utc(2020, 1, 1), utc(2020, 1, 1, 23, 59, 59));
    QTRY_COMPARE_WITH_TIMEOUT(log.events.size(), 2, 10000);
    QTest::qWait(300);
    QCOMPARE(log.events.size(), 2);
    QStringList names = log.found.last();
    names.sort();
    // The first search left A's four names. The second lists A again and B as well, so 4 + 4 + 1 =
    // 9 names are expected.
    QStringList expected = m_inRangeA + m_inRangeA + m_inRangeB;
    expected.sort();
    QCOMPARE(names, expected);

    finder.initialize();
    QVERIFY(finder.results().isEmpty());
    // After initialize() the earlier devices are forgotten along with the results, so only B's
    // single name comes back. The log is not reset, hence the third event.
    finder.findFilesInTimeRange(second, utc(2020, 1, 1), utc(2020, 1, 1, 23, 59, 59));
    QTRY_COMPARE_WITH_TIMEOUT(log.events.size(), 3, 10000);
    QCOMPARE(log.found.last(), m_inRangeB);
}

QTEST_GUILESS_MAIN(TestNevFtpFileFinder)
#include "tst_nevftpfilefinder.moc"
