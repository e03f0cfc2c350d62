// SPDX-License-Identifier: MIT
// vantorctl log over the long haul, against the recorder simulator: files
// that survive a kill, streams that drop or fall silent, recorders that
// never deliver, a folder that vanishes, several recorders at once, a
// deployment logged and merged. The files are read back with sox, Python's
// wave module and numpy.

#include "countedsamples.h"
#include "recsimrunner.h"
#include "wavtestutil.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <memory>

namespace {

const int kRate = 8000;
// Event time of the first second of the recorders whose clocks run from
// the simulator's start (2029-12-31 23:59:00 UTC).
const qint64 kClockStart = 1893455940;

QString client()
{
    return qEnvironmentVariable("VANTOR_BIN_DIR") + "/vantorctl";
}

QJsonObject recorder(int serial, const QString& ip, QJsonObject keys = {})
{
    keys["serial"] = serial;
    keys["type"] = 5;
    keys["ip"] = ip;
    keys["mask"] = "255.0.0.0";
    keys["streamRate"] = kRate;
    keys["streamBits"] = 24;
    keys["streamByteOrder"] = "little";
    keys["streamSignal"] = "counter";
    return keys;
}

// A running vantorctl whose output is collected as it comes.
class Client
{
public:
    explicit Client(const QStringList& args)
    {
        QObject::connect(&p, &QProcess::readyReadStandardOutput,
            [this] { out += QString::fromLocal8Bit(p.readAllStandardOutput()); });
        QObject::connect(
            &p, &QProcess::readyReadStandardError, [this] { err += QString::fromLocal8Bit(p.readAllStandardError()); });
        p.start(client(), args);
    }
    ~Client()
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
    bool waitForOut(const QString& text, int ms = 15000)
    {
        return QTest::qWaitFor([&] { return out.contains(text); }, ms);
    }
    bool waitForErr(const QString& text, int ms = 15000)
    {
        return QTest::qWaitFor([&] { return err.contains(text); }, ms);
    }
    void signal(int sig) { ::kill(pid_t(p.processId()), sig); }
    // The exit status, or -1 when it did not end in time or crashed.
    int finish(int ms = 15000)
    {
        if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, ms))
            return -1;
        out += QString::fromLocal8Bit(p.readAllStandardOutput());
        err += QString::fromLocal8Bit(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QProcess p;
    QString out;
    QString err;
};

QStringList wavFiles(const QString& dir)
{
    QStringList out;
    for (const QString& f : QDir(dir).entryList({"*.wav"}, QDir::Files, QDir::Name))
        out << QDir(dir).filePath(f);
    return out;
}

} // namespace

class TestVantorctlLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void killedLoggerLeavesReadableFile();
    void dropAndSilenceAreRiddenOut();
    void noData_data();
    void noData();
    void onceEndsAtADropIncomplete();
    void vanishedFolder();
    void severalRecorders();
    void samplesAsSent_data();
    void samplesAsSent();
    void recorderNotUpYet_data();
    void recorderNotUpYet();
    void logThenMerge();

private:
    RecSimRunner m_sim;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestVantorctlLog::initTestCase()
{
    m_sim.addRecorder(recorder(3101, "127.0.0.31"));
    m_sim.addRecorder(recorder(3201, "127.0.0.32", {{"streamClock", "recorder"}}));
    m_sim.addRecorder(recorder(3301, "127.0.0.33", {{"streamSilentAfterSeconds", 0}}));
    m_sim.addRecorder(recorder(3401, "127.0.0.34"));
    m_sim.addRecorder(recorder(3501, "127.0.0.35"));
    m_sim.addRecorder(recorder(3601, "127.0.0.36"));
    m_sim.addRecorder(recorder(3701, "127.0.0.37"));
    // Each order and width the recorders offer, their sample clocks running
    // from the simulator's start so that a file begins at some later
    // sample of the stream.
    int n = 0;
    for (const char* order : {"big", "little"}) {
        for (int bits : {16, 24, 32}) {
            m_sim.addRecorder(countingRecorder(4001 + n, QStringLiteral("127.0.0.%1").arg(41 + n), kRate,
                {{"streamBits", bits}, {"streamByteOrder", order}, {"streamClock", "recorder"}}));
            ++n;
        }
    }
    m_sim.addRecorder(countingRecorder(4007, "127.0.0.47", kRate,
        {{"streamBits", 24}, {"streamByteOrder", "big"}, {"streamChannels", 3}, {"streamClock", "recorder"}}));
    // A deployment to merge: one clock start for all (its event time set),
    // one of them big-endian.
    for (int k = 0; k < 3; ++k) {
        m_sim.addRecorder(countingRecorder(5101 + 100 * k, QStringLiteral("127.0.0.%1").arg(51 + k), kRate,
            {{"streamClock", "recorder"}, {"streamStartTime", double(kClockStart)},
                {"streamByteOrder", k == 1 ? "big" : "little"}}));
    }
    // The simulator's default: a 1 kHz sine at half full scale, big-endian.
    m_sim.addRecorder(
        countingRecorder(4008, "127.0.0.48", 48000, {{"streamByteOrder", "big"}, {"streamSignal", "sine"}}));
    // Still starting up: the stream port refuses until the test opens it.
    m_sim.addRecorder(recorder(3801, "127.0.0.38", {{"stream", "closed"}}));
    m_sim.addRecorder(recorder(3901, "127.0.0.39", {{"stream", "closed"}}));
    m_sim.addRecorder(recorder(4901, "127.0.0.40", {{"stream", "closed"}}));
    m_sim.setExtraArguments({"--services", "stream"});
    QVERIFY2(m_sim.start(RecSimRunner::OnLoopback), qPrintable(m_sim.errorString() + m_sim.log()));
}

void TestVantorctlLog::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestVantorctlLog::killedLoggerLeavesReadableFile()
{
    Client c({"log", "127.0.0.31", "--out", m_dir->path()});
    QVERIFY2(c.waitForOut("Length: 00:00:03/00:01:00"), qPrintable(c.out + c.err));
    // As a power cut would: no chance to close the file.
    c.signal(SIGKILL);
    QCOMPARE(c.finish(), -1);
    const QStringList files = wavFiles(m_dir->path());
    QCOMPARE(files.size(), 1);
    // Whole seconds up to the last event header but one.
    const Counted py = readWithPython(files[0]);
    QCOMPARE(py.rate, kRate);
    QVERIFY2(py.frames >= 2 * kRate, qPrintable(QString::number(py.frames)));
    QCOMPARE(py.frames % kRate, 0);
    QCOMPARE(py.first, 0);
    QCOMPARE(py.wrong, 0);
    const Counted sox = readWithSox(files[0]);
    QCOMPARE(sox.frames, py.frames);
    QCOMPARE(sox.first, 0);
    QCOMPARE(sox.wrong, 0);
}

void TestVantorctlLog::dropAndSilenceAreRiddenOut()
{
    // The recorder's clock runs on while nobody listens, so each gap shows
    // in the sample numbers of the files.
    Client c({"log", "127.0.0.32", "--out", m_dir->path(), "--silence", "1"});
    auto filesGoing = [&](int n) {
        return QTest::qWaitFor([&] { return c.out.count("Length: 00:00:01/") >= n; }, 15000);
    };
    QVERIFY2(filesGoing(1), qPrintable(c.out + c.err));
    // Two dropped connections; the stream after the second hangs after 1.5 s.
    QVERIFY(m_sim.command("stream drop 3201"));
    QVERIFY2(c.waitForErr("data again"), qPrintable(c.err));
    QVERIFY2(filesGoing(2), qPrintable(c.out + c.err));
    QVERIFY(m_sim.command("set 3201 streamSilentAfterSeconds 1.5"));
    QVERIFY(m_sim.command("stream drop 3201"));
    QVERIFY2(c.waitForErr("no data for 1."), qPrintable(c.err));
    QVERIFY(m_sim.command("set 3201 streamSilentAfterSeconds -1"));
    QVERIFY2(QTest::qWaitFor([&] { return c.err.count("data again") == 3; }, 10000), qPrintable(c.err));
    QVERIFY(filesGoing(4));
    c.signal(SIGINT);
    QCOMPARE(c.finish(), 0);

    // Every line on standard error says when, and what became of it.
    const QRegularExpression stamped(
        "^vantorctl: log: 127\\.0\\.0\\.32: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC: ");
    const QStringList lines = c.err.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 6);
    for (const QString& line : lines)
        QVERIFY2(stamped.match(line).hasMatch(), qPrintable(line));
    for (int i : {0, 2})
        QVERIFY2(
            lines[i].endsWith("The stream connection has been lost! Connecting again in 1 s."), qPrintable(lines[i]));
    QVERIFY2(lines[4].endsWith("no data for 1.0 s. Connecting again in 1 s."), qPrintable(lines[4]));

    // Four files of unbroken counter samples, each starting on a second,
    // with real gaps between them that add up to what the summary says.
    const QStringList files = wavFiles(m_dir->path());
    QCOMPARE(files.size(), 4);
    std::vector<Counted> parts;
    for (const QString& f : files) {
        const Counted py = readWithPython(f);
        QCOMPARE(py.wrong, 0);
        QVERIFY(py.frames > 0);
        QCOMPARE(py.first % kRate, 0);
        QCOMPARE(readWithSox(f).frames, py.frames);
        parts.push_back(py);
    }
    std::sort(parts.begin(), parts.end(), [](const Counted& a, const Counted& b) { return a.first < b.first; });
    qint64 missed = 0;
    for (size_t i = 1; i < parts.size(); ++i) {
        const qint64 gap = parts[i].first - (parts[i - 1].first + parts[i - 1].frames);
        QVERIFY2(gap > 0, qPrintable(QString::number(gap)));
        missed += gap;
    }
    const QRegularExpression summary("Data missed: 3 gaps, (\\d+\\.\\d) s in all\n");
    const auto m = summary.match(c.out);
    QVERIFY2(m.hasMatch(), qPrintable(c.out));
    // Shown to a tenth of a second.
    QVERIFY2(std::abs(m.captured(1).toDouble() - double(missed) / kRate) <= 0.05 + 1e-9,
        qPrintable(m.captured(1) + " s against " + QString::number(double(missed) / kRate)));
}

void TestVantorctlLog::noData_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // The simulated recorder accepts the stream and sends nothing at all.
    QTest::newRow("log") << QStringList {"log", "127.0.0.33", "--out", "OUT", "--silence", "1"}
                         << "no data for 1.0 s. No data has arrived.\n";
    QTest::newRow("log --once") << QStringList {"log", "127.0.0.33", "--out", "OUT", "--silence", "1", "--once"}
                                << "no data for 1.0 s. No data has arrived.\n";
    QTest::newRow("stream") << QStringList {"stream", "127.0.0.33", "--seconds", "2"}
                            << "vantorctl: stream: no data arrived from 127.0.0.33\n";
    // Told not to wait for it, a recorder that refuses is given up at once.
    QTest::newRow("log --once, refused") << QStringList {"log", "127.0.0.40", "--out", "OUT", "--once"}
                                         << "vantorctl: log: 127.0.0.40: Connection refused\n";
}

void TestVantorctlLog::noData()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    args.replaceInStrings("OUT", m_dir->path());
    Client c(args);
    QCOMPARE(c.finish(), 2);
    QVERIFY2(c.err.endsWith(message), qPrintable(c.err));
    QVERIFY2(!c.out.contains("Last file"), qPrintable(c.out));
    QCOMPARE(wavFiles(m_dir->path()), QStringList());
}

// Samples came, then the stream broke: not a stream that never brought
// anything (2), but an incomplete run.
void TestVantorctlLog::onceEndsAtADropIncomplete()
{
    Client c({"log", "127.0.0.37", "--out", m_dir->path(), "--once"});
    QVERIFY2(c.waitForOut("Length: 00:00:01/"), qPrintable(c.out + c.err));
    QVERIFY(m_sim.command("stream drop 3701"));
    QCOMPARE(c.finish(), 3);
    QVERIFY2(c.err.endsWith("The stream connection has been lost!\n"), qPrintable(c.err));
    const QStringList files = wavFiles(m_dir->path());
    QCOMPARE(files.size(), 1);
    const Counted py = readWithPython(files[0]);
    QVERIFY(py.frames >= kRate);
    QCOMPARE(py.wrong, 0);
    QVERIFY2(c.out.contains("Last file: " + QFileInfo(files[0]).fileName()), qPrintable(c.out));
}

void TestVantorctlLog::vanishedFolder()
{
    const QString folder = m_dir->filePath("recordings");
    QVERIFY(QDir().mkpath(folder));
    Client c({"log", "127.0.0.34", "--out", folder});
    QVERIFY2(c.waitForOut("Length: 00:00:01/"), qPrintable(c.out + c.err));
    QVERIFY(QDir(folder).removeRecursively());
    // Within about a second, not when the next file would start.
    QCOMPARE(c.finish(5000), 4);
    QVERIFY2(c.err.contains("the output folder " + folder + " has gone."), qPrintable(c.err));
    QVERIFY2(c.err.contains("Failed to write wav data."), qPrintable(c.err));
    QVERIFY2(!c.out.contains("Last file"), qPrintable(c.out));
}

void TestVantorctlLog::severalRecorders()
{
    Client c({"log", "127.0.0.35", "127.0.0.36", "--out", m_dir->path(), "--prefix", "MULTI"});
    QVERIFY2(c.waitForOut("127.0.0.35: Current File: MULTI_") && c.waitForOut("127.0.0.36: Current File: MULTI_"),
        qPrintable(c.out + c.err));
    QVERIFY(QTest::qWaitFor(
        [&] {
            return c.out.contains(QRegularExpression("127\\.0\\.0\\.35: Current File: \\S+ Length: 00:00:02")) &&
                c.out.contains(QRegularExpression("127\\.0\\.0\\.36: Current File: \\S+ Length: 00:00:02"));
        },
        15000));
    c.signal(SIGINT);
    QCOMPARE(c.finish(), 0);
    QCOMPARE(c.err, QString());
    for (const QString& serial : QStringList {"3501", "3601"}) {
        const QString folder = m_dir->filePath(serial);
        const QStringList files = wavFiles(folder);
        QCOMPARE(files.size(), 1);
        const Counted py = readWithPython(files[0]);
        QVERIFY(py.frames >= 2 * kRate);
        QCOMPARE(py.wrong, 0);
        const QString address = serial == QLatin1String("3501") ? "127.0.0.35" : "127.0.0.36";
        QVERIFY2(c.out.contains(address + ": Last file: " + QFileInfo(files[0]).fileName() + " (00:00:0"),
            qPrintable(c.out));
        QVERIFY(c.out.contains(") in " + folder + "\n"));
    }
    // Nothing lands beside the subfolders.
    QCOMPARE(wavFiles(m_dir->path()), QStringList());
}

void TestVantorctlLog::samplesAsSent_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("channels");
    QTest::newRow("16-bit big-endian") << "127.0.0.41"
                                       << "counter" << kRate << 16 << 1;
    QTest::newRow("24-bit big-endian") << "127.0.0.42"
                                       << "counter" << kRate << 24 << 1;
    QTest::newRow("32-bit big-endian") << "127.0.0.43"
                                       << "counter" << kRate << 32 << 1;
    QTest::newRow("16-bit little-endian") << "127.0.0.44"
                                          << "counter" << kRate << 16 << 1;
    QTest::newRow("24-bit little-endian") << "127.0.0.45"
                                          << "counter" << kRate << 24 << 1;
    QTest::newRow("32-bit little-endian") << "127.0.0.46"
                                          << "counter" << kRate << 32 << 1;
    QTest::newRow("24-bit big-endian, 3 channels") << "127.0.0.47"
                                                   << "counter" << kRate << 24 << 3;
    QTest::newRow("1 kHz sine, 24-bit big-endian") << "127.0.0.48"
                                                   << "sine" << 48000 << 24 << 1;
}

// What a scientist reads from a logged file with sox, Python's wave and
// numpy is, sample for sample, what the recorder sent at that moment,
// whatever byte order the stream used.
void TestVantorctlLog::samplesAsSent()
{
    QFETCH(QString, address);
    QFETCH(QString, signal);
    QFETCH(int, rate);
    QFETCH(int, bits);
    QFETCH(int, channels);
    Client c({"log", address, "--out", m_dir->path()});
    QVERIFY2(c.waitForOut("Length: 00:00:02/"), qPrintable(c.out + c.err));
    c.signal(SIGINT);
    QCOMPARE(c.finish(), 0);
    const QStringList files = wavFiles(m_dir->path());
    QCOMPARE(files.size(), 1);
    const QMap<QString, QString> found = checkSamples(files[0], signal);
    QVERIFY2(!found.isEmpty(), "tests/support/samplecheck.py did not run");
    const QString seen = QStringList(found.keys()).join(',') + ": " + QStringList(found.values()).join(',');
    QCOMPARE(found.value("rate").toInt(), rate);
    QCOMPARE(found.value("bits").toInt(), bits);
    QCOMPARE(found.value("channels").toInt(), channels);
    QVERIFY2(found.value("frames").toInt() >= 2 * rate, qPrintable(seen));
    QVERIFY2(found.value("first").toLongLong() >= 0, qPrintable(seen));
    QCOMPARE(found.value("wrong"), QString("0"));
    QCOMPARE(found.value("sox_wrong"), QString("0"));
    if (signal == QLatin1String("sine")) {
        // As sox sums it up for whoever looks: half scale, 1 kHz.
        QVERIFY2(std::abs(found.value("peak").toDouble() - 0.5) < 0.01, qPrintable(seen));
        QVERIFY2(std::abs(found.value("freq").toDouble() - 1000) < 20, qPrintable(seen));
    }
}

void TestVantorctlLog::recorderNotUpYet_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("serial");
    QTest::addColumn<QString>("tryLine");
    QTest::addColumn<QString>("flowing");
    QTest::addColumn<int>("stopSignal");
    QTest::addColumn<QString>("summary");
    QTest::newRow("log, stopped by a dropped session") << QStringList {"log", "127.0.0.38", "--out", "OUT"} << 3801
                                                       << ": cannot connect: Connection refused; next try in %1 s.\n"
                                                       << "Length: 00:00:01/" << int(SIGHUP) << "Last file: ";
    QTest::newRow("stream, stopped by TERM")
        << QStringList {"stream", "127.0.0.39"} << 3901
        << "vantorctl: stream: cannot open the stream of 127.0.0.39 (port 51678): Connection refused; next try in "
           "%1 s\n"
        << " s: " << int(SIGTERM) << "Stopped after ";
}

// Started while the recorder still boots, the client keeps trying with the
// pauses it uses after a drop (1 s, then 2 s, ...) and records once the
// port opens; a hang-up or TERM ends it as Ctrl-C does, with its summary.
void TestVantorctlLog::recorderNotUpYet()
{
    QFETCH(QStringList, args);
    QFETCH(int, serial);
    QFETCH(QString, tryLine);
    QFETCH(QString, flowing);
    QFETCH(int, stopSignal);
    QFETCH(QString, summary);
    args.replaceInStrings("OUT", m_dir->path());
    Client c(args);
    QVERIFY2(c.waitForErr(tryLine.arg(2)), qPrintable(c.err));
    QVERIFY2(c.err.contains(tryLine.arg(1)), qPrintable(c.err));
    QVERIFY(m_sim.command(QString("set %1 stream open").arg(serial)));
    QVERIFY2(c.waitForOut(flowing), qPrintable(c.out + c.err));
    c.signal(stopSignal);
    QCOMPARE(c.finish(), 0);
    QVERIFY2(c.out.contains(summary), qPrintable(c.out));
    if (args.first() == "log") {
        const QStringList files = wavFiles(m_dir->path());
        QCOMPARE(files.size(), 1);
        const Counted py = readWithPython(files[0]);
        QVERIFY(py.frames >= kRate);
        QCOMPARE(py.wrong, 0);
    }
}

// Three recorders logged as a user does it, starting at different seconds,
// one link dropped and one logger stopped and started again (one of them
// with its own file prefix), then merged
// across a slot boundary: sox, Python's wave and numpy find on each channel
// its recorder's sample of each moment, silence elsewhere, and every sample
// the inputs hold.
void TestVantorctlLog::logThenMerge()
{
    auto folder = [this](int serial) { return m_dir->filePath(QString::number(serial)); };
    for (int serial : {5101, 5201, 5301})
        QVERIFY(QDir().mkpath(folder(serial)));
    Client a({"log", "127.0.0.51", "--out", folder(5101)});
    QVERIFY2(a.waitForOut("Length: 00:00:01/"), qPrintable(a.out + a.err));
    Client b({"log", "127.0.0.52", "--out", folder(5201)});
    QVERIFY2(b.waitForOut("Length: 00:00:01/"), qPrintable(b.out + b.err));
    // The third logger's prefix holds "_", as a site name may.
    const QStringList third {"log", "127.0.0.53", "--out", folder(5301), "--prefix", "SITE_C"};
    auto secondsPass = [&a](int n) {
        const int seen = a.out.count("Length: ");
        return QTest::qWaitFor([&] { return a.out.count("Length: ") >= seen + n; }, 15000);
    };
    {
        Client c(third);
        QVERIFY2(c.waitForOut("Length: 00:00:01/"), qPrintable(c.out + c.err));
        c.signal(SIGINT);
        QCOMPARE(c.finish(), 0);
    }
    // Started again once the recorder's clock is a second further on.
    QVERIFY(secondsPass(2));
    Client c(third);
    QVERIFY2(c.waitForOut("Length: 00:00:01/"), qPrintable(c.out + c.err));
    QVERIFY(m_sim.command("stream drop 5101"));
    QVERIFY2(a.waitForErr("data again"), qPrintable(a.err));
    QVERIFY(QTest::qWaitFor([&] { return a.out.count("Length: 00:00:02/") >= 2; }, 15000));
    QVERIFY(b.waitForOut("Length: 00:00:05/"));
    for (Client* logger : {&a, &b, &c}) {
        logger->signal(SIGINT);
        QCOMPARE(logger->finish(), 0);
    }

    // Each file begins with the recorder's sample of the second its name
    // gives: what placing it by its name rests on.
    QStringList files;
    QMap<int, QStringList> inputs;
    qint64 bStart = 0;
    const QList<int> serials {5101, 5201, 5301};
    for (int k = 0; k < serials.size(); ++k) {
        const QStringList logged = wavFilesIn(folder(serials[k]));
        QCOMPARE(logged.size(), serials[k] == 5201 ? 1 : 2);
        for (const QString& f : logged) {
            QDateTime start = QDateTime::fromString(QFileInfo(f).baseName().right(15), "yyyyMMdd_HHmmss");
            start.setTimeSpec(Qt::UTC);
            QVERIFY2(start.isValid(), qPrintable(f));
            const Counted py = readWithPython(f);
            QCOMPARE(py.wrong, 0);
            QCOMPARE(py.first, (start.toSecsSinceEpoch() - kClockStart) * kRate);
            if (serials[k] == 5201)
                bStart = start.toSecsSinceEpoch();
        }
        files += logged;
        inputs.insert(k + 1, logged);
    }

    // Slots of a minute, one boundary two seconds into the second logger's
    // file.
    const QDateTime boundary = QDateTime::fromSecsSinceEpoch(bStart + 2, Qt::UTC);
    const QString out = m_dir->filePath("merged");
    QVERIFY(QDir().mkpath(out));
    Client merge(QStringList {"merge", "--out", out, "--channels", "5101,5201,5301", "--from",
                     boundary.addSecs(-60).toString(Qt::ISODate).left(19), "--to",
                     boundary.addSecs(600).toString(Qt::ISODate).left(19), "--length", "1"} +
        files);
    QCOMPARE(merge.finish(60000), 0);
    QCOMPARE(merge.err, QString());
    const QStringList merged = wavFilesIn(out);
    QCOMPARE(merged.size(), 2);
    QCOMPARE(QFileInfo(merged[1]).fileName(), "MERGED_" + boundary.toString("yyyyMMdd_HHmmss") + ".wav");
    const QMap<QString, QString> found = checkMerged(merged, kClockStart, inputs);
    QVERIFY2(!found.isEmpty(), "tests/support/mergecheck.py did not run");
    const QString seen = QStringList(found.keys()).join(',') + ": " + QStringList(found.values()).join(',');
    QCOMPARE(found.value("files"), QString("2"));
    QCOMPARE(found.value("wrong"), QString("0"));
    QCOMPARE(found.value("sox_wrong"), QString("0"));
    QCOMPARE(found.value("tail_silent"), QString("0"));
    for (int k = 1; k <= 3; ++k) {
        QVERIFY2(found.value("input_" + QString::number(k)).toLongLong() >= 2 * kRate, qPrintable(seen));
        QCOMPARE(found.value("present_" + QString::number(k)), found.value("input_" + QString::number(k)));
    }
    // The first slot is whole: the recorders went on past its end.
    QCOMPARE(run("soxi", {"-s", merged[0]}), QString::number(60 * kRate));
}

QTEST_GUILESS_MAIN(TestVantorctlLog)
#include "tst_vantorctllog.moc"
