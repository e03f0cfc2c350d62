// SPDX-License-Identifier: MIT
// The long-haul logger against the recorder simulator: drops and silence
// ridden out with every sample kept, the pause before a new try doubling
// while the recorder stays away, and runs that never bring a sample.

#include "countedsamples.h"
#include "nevstreamcontroller.h"
#include "pellonghaullogger.h"
#include "recsimrunner.h"
#include "smalltmpfs.h"

#include <QDir>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

const int kRate = 8000;

using L = PelLongHaulLogger;

QJsonObject recorder(int serial, const QString& ip, QJsonObject keys = {})
{
    return countingRecorder(serial, ip, kRate, std::move(keys));
}

// One logger on its own stream controller, with what it said kept.
struct Run
{
    explicit Run(const L::Options& options)
        : logger(stream, options)
    {
        QObject::connect(&logger, &L::streamLost, [this](L::Cause cause, const QString&, int retryMs) {
            causes.push_back(cause);
            retries.push_back(retryMs);
        });
        QObject::connect(
            &logger, &L::reconnectFailed, [this](const QString&, int retryMs) { failedTries.push_back(retryMs); });
        QObject::connect(&logger, &L::dataResumed, [this](double seconds) { resumed.push_back(seconds); });
        QObject::connect(&logger, &L::unreachable, [this](const QString& error) { this->error = error; });
        QObject::connect(&logger, &L::finished, [this](L::End end) { ends.push_back(end); });
    }

    bool waitForSeconds(uint32_t seconds, int ms = 10000)
    {
        return QTest::qWaitFor([&] { return logger.fileSeconds() >= seconds; }, ms);
    }

    NevStreamController stream;
    L logger;
    std::vector<L::Cause> causes;
    std::vector<int> retries;
    std::vector<int> failedTries;
    std::vector<double> resumed;
    std::vector<L::End> ends;
    QString error;
};

} // namespace

class TestPelLongHaulLogger : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void dropsKeepEverySample();
    void plantedSerialFolderIsRefused();
    void silenceIsALoss();
    void pauseDoublesWhileTheRecorderStaysAway();
    void endsWithoutData_data();
    void endsWithoutData();
    void lastWriteFailingEndsTheRun_data();
    void lastWriteFailingEndsTheRun();

private:
    L::Options options(const QString& address) const;

    RecSimRunner m_sim;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestPelLongHaulLogger::initTestCase()
{
    m_sim.addRecorder(recorder(4101, "127.0.0.41", {{"streamClock", "recorder"}}));
    m_sim.addRecorder(recorder(4201, "127.0.0.42", {{"streamSilentAfterSeconds", 1}}));
    m_sim.addRecorder(recorder(4301, "127.0.0.43"));
    m_sim.addRecorder(recorder(4401, "127.0.0.44", {{"streamSilentAfterSeconds", 0}}));
    m_sim.addRecorder(recorder(4501, "127.0.0.45", {{"stream", "closed"}}));
    m_sim.addRecorder(recorder(4601, "127.0.0.46", {{"streamNotify", 5}}));
    m_sim.setExtraArguments({"--services", "stream"});
    QVERIFY2(m_sim.start(RecSimRunner::OnLoopback), qPrintable(m_sim.errorString() + m_sim.log()));
}

void TestPelLongHaulLogger::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

L::Options TestPelLongHaulLogger::options(const QString& address) const
{
    L::Options o;
    o.address = address;
    o.outDir = m_dir->path();
    o.silenceSeconds = 1;
    o.firstRetryMs = 100;
    o.lastRetryMs = 400;
    return o;
}

void TestPelLongHaulLogger::dropsKeepEverySample()
{
    // The recorder's clock runs on while nobody listens, so each gap shows
    // in the sample numbers of the files.
    L::Options o = options("127.0.0.41");
    o.folderPerSerial = true;
    // A start begins at the clock's current second, which a quick try may
    // find still unsent: then there is no gap to measure.
    o.firstRetryMs = 2000;
    Run run(o);
    run.logger.start();
    QVERIFY(run.waitForSeconds(1));
    for (int drop = 1; drop <= 2; ++drop) {
        QVERIFY(m_sim.command("stream drop 4101"));
        QVERIFY(QTest::qWaitFor([&] { return int(run.resumed.size()) == drop; }, 10000));
        QVERIFY(run.waitForSeconds(1));
    }
    run.logger.stop();
    QCOMPARE(run.ends, std::vector<L::End> {L::End::Stopped});
    QVERIFY(run.logger.endedWell());
    QCOMPARE(run.causes, std::vector<L::Cause>(2, L::Cause::Dropped));
    // Data came back at once each time: no growing pause.
    QCOMPARE(run.retries, std::vector<int>(2, 2000));
    QCOMPARE(run.logger.gapCount(), 2);

    const QString folder = QDir(m_dir->path()).filePath("4101");
    QCOMPARE(run.logger.folder(), folder);
    QCOMPARE(wavFilesIn(m_dir->path()), QStringList());
    const QStringList files = wavFilesIn(folder);
    QCOMPARE(files.size(), 3);
    QCOMPARE(run.logger.currentFile(), files.last());
    std::vector<Counted> parts;
    for (const QString& f : files) {
        const Counted c = readWithPython(f);
        QCOMPARE(c.rate, kRate);
        QCOMPARE(c.wrong, 0);
        QVERIFY(c.frames >= kRate);
        QCOMPARE(c.first % kRate, 0);
        parts.push_back(c);
    }
    std::sort(parts.begin(), parts.end(), [](const Counted& a, const Counted& b) { return a.first < b.first; });
    // What the files miss between them is what the logger counted, to the
    // sample.
    for (size_t i = 1; i < parts.size(); ++i) {
        const qint64 gap = parts[i].first - (parts[i - 1].first + parts[i - 1].frames);
        QVERIFY2(gap > 0, qPrintable(QStringLiteral("%1 after %2").arg(gap).arg(parts[i - 1].first)));
        QCOMPARE(run.resumed[i - 1], double(gap) / kRate);
    }
    QCOMPARE(run.logger.gapSeconds(), run.resumed[0] + run.resumed[1]);
}

void TestPelLongHaulLogger::plantedSerialFolderIsRefused()
{
    // A link planted under the serial's name would take the recordings
    // out of the folder, to wherever it points.
    QTemporaryDir elsewhere;
    QVERIFY(QFile::link(elsewhere.path(), QDir(m_dir->path()).filePath("4101")));
    L::Options o = options("127.0.0.41");
    o.folderPerSerial = true;
    Run run(o);
    run.logger.start();
    QVERIFY(QTest::qWaitFor([&] { return !run.ends.empty(); }, 10000));
    QCOMPARE(run.ends, std::vector<L::End> {L::End::FolderFailed});
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestPelLongHaulLogger::silenceIsALoss()
{
    // Each connection brings a second of samples and then hangs.
    Run run(options("127.0.0.42"));
    run.logger.start();
    QVERIFY(QTest::qWaitFor([&] { return run.causes.size() == 1; }, 10000));
    QCOMPARE(run.causes.front(), L::Cause::Silent);
    QCOMPARE(run.retries.front(), 100);
    // The file of the hung connection is closed, whole and readable.
    const QStringList files = wavFilesIn(m_dir->path());
    QCOMPARE(files.size(), 1);
    const Counted c = readWithPython(files.front());
    QCOMPARE(c.frames, qint64(kRate));
    QCOMPARE(c.first, 0);
    QCOMPARE(c.wrong, 0);
    QVERIFY(QTest::qWaitFor([&] { return run.resumed.size() == 1; }, 10000));
    QVERIFY(run.logger.isRunning());
    run.logger.stop();
    QCOMPARE(run.ends, std::vector<L::End> {L::End::Stopped});
    QCOMPARE(run.logger.gapCount(), 1);
    // Not from sample numbers (each start begins at zero) but from the
    // clock: at least the silence waited for and the pause.
    QVERIFY2(run.resumed.front() >= 1.1, qPrintable(QString::number(run.resumed.front())));
}

void TestPelLongHaulLogger::pauseDoublesWhileTheRecorderStaysAway()
{
    Run run(options("127.0.0.43"));
    run.logger.start();
    QVERIFY(run.waitForSeconds(1));
    QVERIFY(m_sim.command("set 4301 stream closed"));
    QVERIFY(m_sim.command("stream drop 4301"));
    QVERIFY(QTest::qWaitFor([&] { return run.failedTries.size() >= 4; }, 10000));
    QVERIFY(m_sim.command("set 4301 stream open"));
    QVERIFY(QTest::qWaitFor([&] { return run.resumed.size() == 1; }, 10000));
    QCOMPARE(run.retries, std::vector<int> {100});
    const std::vector<int> doubling {200, 400, 400, 400};
    QCOMPARE(std::vector<int>(run.failedTries.begin(), run.failedTries.begin() + 4), doubling);
    // Data again: the next drop starts from the first pause once more.
    QVERIFY(run.waitForSeconds(1));
    QVERIFY(m_sim.command("stream drop 4301"));
    QVERIFY(QTest::qWaitFor([&] { return run.resumed.size() == 2; }, 10000));
    QCOMPARE(run.retries, (std::vector<int> {100, 100}));
    run.logger.stop();
    QCOMPARE(run.ends, std::vector<L::End> {L::End::Stopped});
    QCOMPARE(run.logger.gapCount(), 2);
}

void TestPelLongHaulLogger::endsWithoutData_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("once");
    QTest::addColumn<bool>("stopAtStart");
    QTest::addColumn<L::End>("end");
    QTest::addColumn<int>("silentLosses");
    // 4401 accepts the stream and never sends, 4501 refuses connections,
    // 4601 answers every start with "Device is logging".
    QTest::newRow("silent") << "127.0.0.44" << false << false << L::End::LostBeforeData << 1;
    QTest::newRow("silent, once") << "127.0.0.44" << true << false << L::End::LostBeforeData << 1;
    QTest::newRow("stopped before data") << "127.0.0.44" << false << true << L::End::NoData << 0;
    QTest::newRow("refusing port") << "127.0.0.45" << false << false << L::End::Unreachable << 0;
    QTest::newRow("refused stream") << "127.0.0.46" << false << false << L::End::Refused << 0;
}

void TestPelLongHaulLogger::endsWithoutData()
{
    QFETCH(QString, address);
    QFETCH(bool, once);
    QFETCH(bool, stopAtStart);
    QFETCH(L::End, end);
    QFETCH(int, silentLosses);
    L::Options o = options(address);
    o.once = once;
    o.silenceSeconds = stopAtStart ? 60 : 0.5;
    Run run(o);
    if (stopAtStart)
        QObject::connect(&run.logger, &L::streamStarted, &run.logger, &L::stop, Qt::QueuedConnection);
    run.logger.start();
    QVERIFY(QTest::qWaitFor([&] { return !run.ends.empty(); }, 10000));
    QCOMPARE(run.ends, std::vector<L::End> {end});
    QCOMPARE(run.logger.end(), end);
    QVERIFY(!run.logger.endedWell());
    QVERIFY(!run.logger.everHadData());
    QCOMPARE(run.causes, std::vector<L::Cause>(size_t(silentLosses), L::Cause::Silent));
    QCOMPARE(run.retries, std::vector<int>(size_t(silentLosses), 0));
    QCOMPARE(run.error.isEmpty(), end != L::End::Unreachable);
    QCOMPARE(run.logger.gapCount(), 0);
    QCOMPARE(run.logger.currentFile(), QString());
    QCOMPARE(wavFilesIn(m_dir->path()), QStringList());
}

void TestPelLongHaulLogger::lastWriteFailingEndsTheRun_data()
{
    QTest::addColumn<bool>("drop");
    QTest::newRow("stopped") << false;
    // Not to be ridden out: no new try, no "connecting again".
    QTest::newRow("dropped") << true;
}

// Each second's samples reach the disk when the next second begins, the
// rest when the file is closed: on a disk with room for one second only,
// closing half way through the next is what fails.
void TestPelLongHaulLogger::lastWriteFailingEndsTheRun()
{
    QFETCH(bool, drop);
    SmallTmpfs fs(32);
    if (!fs.ok())
        QSKIP(qPrintable(fs.error()));
    L::Options o = options("127.0.0.43");
    o.outDir = fs.path();
    Run run(o);
    std::vector<bool> folderGone;
    QObject::connect(&run.logger, &L::writeFailed, [&](const QString&, bool gone) { folderGone.push_back(gone); });
    int tries = 0;
    QObject::connect(&run.logger, &L::connecting, [&] { ++tries; });
    run.logger.start();
    QVERIFY(run.waitForSeconds(1));
    QTest::qWait(400);
    QVERIFY(run.ends.empty());
    if (drop)
        QVERIFY(m_sim.command("stream drop 4301"));
    else
        run.logger.stop();
    QVERIFY(QTest::qWaitFor([&] { return !run.ends.empty(); }, 5000));
    QCOMPARE(folderGone, std::vector<bool> {false});
    QCOMPARE(run.ends, std::vector<L::End> {L::End::WriteFailed});
    QVERIFY(!run.logger.endedWell());
    QCOMPARE(run.causes, std::vector<L::Cause>());
    QTest::qWait(2 * o.firstRetryMs);
    QCOMPARE(tries, 1);
}

QTEST_GUILESS_MAIN(TestPelLongHaulLogger)
#include "tst_pellonghaullogger.moc"
