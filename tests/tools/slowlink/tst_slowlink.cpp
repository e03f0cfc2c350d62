// SPDX-License-Identifier: MIT
// vantorctl across a slow link (lan-run --delay, and --loss): every family
// of commands with its default time-outs, as an engineer would run them
// over a satellite hop, and the finder's port check. The link is the
// test's LAN: see its CMakeLists.

#include "processrun.h"
#include "recordingtree.h"
#include "recsimrunner.h"
#include "vsftpdserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <csignal>

namespace {

ProcessRun finish(QProcess& p, int msecs = 60000)
{
    return ProcessRun::finish(p, msecs);
}

QString client()
{
    return ProcessRun::built("vantorctl");
}

ProcessRun runProgram(const QString& program, const QStringList& args)
{
    return ProcessRun::of(program, args);
}

ProcessRun vantorctl(const QStringList& args)
{
    return runProgram(client(), args);
}

// The samples of a WAV file's data chunk; empty when it has none.
QByteArray samplesOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray all = f.readAll();
    int at = 12;
    while (at + 8 <= all.size()) {
        const quint32 size = qFromLittleEndian<quint32>(all.constData() + at + 4);
        if (all.mid(at, 4) == "data")
            return all.mid(at + 8, int(size));
        at += 8 + int(size) + int(size & 1);
    }
    return QByteArray();
}

} // namespace

class TestSlowLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void control_data();
    void control();
    void logEverySample();
    void fetch();
    void portCheckGreen();

private:
    QString address() const { return RecSimRunner::fleetAddress(0).toString(); }

    RecSimRunner m_sim;
    VsftpdServer m_ftp;
    QTemporaryDir m_ftpRoot;
    QString m_recording;
};

void TestSlowLink::initTestCase()
{
    if (!RecSimRunner::lanAvailable())
        QSKIP("needs the private LAN");
    qInfo("link: %s ms each way, %s%% lost", qPrintable(qEnvironmentVariable("VANTOR_LINK_DELAY")),
        qPrintable(qEnvironmentVariable("VANTOR_LINK_LOSS")));
    m_sim.addRecorder({{"serial", 4001}, {"type", 5}, {"ip", address()}, {"mode", "static"},
        {"streamSignal", "counter"}, {"streamRate", 64000}, {"streamBits", 24}, {"streamByteOrder", "little"},
        {"jobSettings", QJsonObject {{"wav_gain", 6}}}});
    QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString() + m_sim.log()));

    QVERIFY(m_ftpRoot.isValid());
    RecordingTree tree(m_ftpRoot.path());
    m_recording = tree.addRecording("HYD4001", QDateTime(QDate(2020, 1, 1), QTime(3, 0), Qt::UTC), 256 * 1024);
    QVERIFY2(m_ftp.start(tree.root(), VsftpdServer::recorderAddress(2)), qPrintable(m_ftp.errorString()));
}

void TestSlowLink::cleanupTestCase()
{
    m_ftp.stop();
    m_sim.stop();
}

void TestSlowLink::control_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    const QString a = RecSimRunner::fleetAddress(0).toString();
    QTest::newRow("info") << QStringList {"info", a} << "serial: 4001\n";
    QTest::newRow("settings") << QStringList {"settings", a} << "wav_gain             6\n";
    QTest::newRow("set") << QStringList {"set", a, "spec_log_len=5"} << "spec_log_len         5\n";
    QTest::newRow("time") << QStringList {"time", a, "1700000000"} << "time: 1700000000 ";
    QTest::newRow("stream") << QStringList {"stream", a, "--seconds", "2"} << "Stopped after 2 seconds";
}

void TestSlowLink::control()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    const ProcessRun r = vantorctl(args);
    QVERIFY2(r.exitCode == 0 && r.out.contains(expected), qPrintable(r.out + r.err));
}

// Every sample of a 64 kS/s 24-bit stream logged, in order, none lost:
// the simulator's counter signal says what each one must be.
void TestSlowLink::logEverySample()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    QProcess p;
    p.start(client(), {"log", address(), "--out", out.path(), "--once", "--length", "2"});
    QVERIFY(p.waitForStarted());
    // Until a second file has a second of its own: the first is whole.
    QString progress;
    const bool twoFiles = QTest::qWaitFor(
        [&] {
            progress += QString::fromUtf8(p.readAllStandardOutput());
            return progress.count(QStringLiteral("Length: 00:00:01/")) >= 2;
        },
        30000);
    ::kill(pid_t(p.processId()), SIGINT);
    ProcessRun r = finish(p);
    r.out.prepend(progress);
    QVERIFY2(twoFiles, qPrintable(r.out + r.err));
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));

    QByteArray samples;
    for (const QString& name : QDir(out.path()).entryList({"*.wav"}, QDir::Files, QDir::Name))
        samples += samplesOf(out.filePath(name));
    const int count = samples.size() / 3;
    int wrong = -1;
    const auto* b = reinterpret_cast<const uchar*>(samples.constData());
    for (int i = 0; i < count && wrong < 0; ++i)
        if ((uint(b[3 * i]) | uint(b[3 * i + 1]) << 8 | uint(b[3 * i + 2]) << 16) != (uint(i) & 0xFFFFFFu))
            wrong = i;
    // More than a second of it, so that the stream really ran across the link.
    QVERIFY2(count > 64000 && samples.size() % 3 == 0 && wrong < 0,
        qPrintable(QStringLiteral("%1 samples, first wrong at %2 (%3); %4")
                       .arg(count)
                       .arg(wrong)
                       .arg(QString::fromLatin1(samples.mid(3 * std::max(0, wrong - 1), 9).toHex(' ')))
                       .arg(r.out + r.err)));
}

void TestSlowLink::fetch()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const ProcessRun r = vantorctl({"fetch", "--out", out.path(), m_ftp.address(), m_recording});
    QFile copy(out.filePath(m_recording));
    QVERIFY2(r.exitCode == 0 && copy.open(QIODevice::ReadOnly) &&
            copy.readAll() == RecordingTree(m_ftpRoot.path(), false).contents(m_recording),
        qPrintable(r.out + r.err));
}

// The finder's status for the recorder: its port check gets through the
// link in time.
void TestSlowLink::portCheckGreen()
{
    const ProcessRun r = runProgram(qEnvironmentVariable("VANTOR_BIN_DIR") + "/Vantor", {"--status", "--wait", "5"});
    const QStringList rows =
        r.out.split('\n').filter(QRegularExpression("(^|,)" + QRegularExpression::escape(address()) + ","));
    QVERIFY2(rows.size() == 1 && rows.first().endsWith(",ok"), qPrintable(r.out + r.err));
}

QTEST_GUILESS_MAIN(TestSlowLink)
#include "tst_slowlink.moc"
