// SPDX-License-Identifier: MIT
// The files the client writes must not depend on the language or the time
// zone of the machine it runs on: a decimal comma inside an INFO comment
// splits its fields, and a zone offset moves every time stamp.
#include "recsimrunner.h"
#include "wavfixture.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <clocale>
#include <memory>

namespace {

struct Environment
{
    const char* lang;
    const char* zone;
};

const Environment kPlain {"C", "UTC"};
// A decimal comma and a zone with daylight saving.
const Environment kGerman {"de_DE.UTF-8", "Europe/Berlin"};
// Digits of its own, in Qt's locale data (the C library need not know the
// language), and a zone half an hour off the hour.
const Environment kOwnDigits {"ar_EG.UTF-8", "Asia/Kolkata"};

QString client()
{
    return qEnvironmentVariable("VANTOR_BIN_DIR") + "/vantorctl";
}

// Sets the language and zone of the processes this test starts, for as
// long as it lives.
class ChildEnvironment
{
public:
    explicit ChildEnvironment(const Environment& e)
    {
        for (const char* name : {"LANG", "LC_ALL", "TZ"})
            m_old.append({name, qgetenv(name)});
        qputenv("LANG", e.lang);
        qputenv("LC_ALL", e.lang);
        qputenv("TZ", e.zone);
    }
    ~ChildEnvironment()
    {
        for (const auto& v : m_old) {
            if (v.second.isNull())
                qunsetenv(v.first);
            else
                qputenv(v.first, v.second);
        }
    }

private:
    QList<QPair<const char*, QByteArray>> m_old;
};

struct Result
{
    int code = -1;
    QString out;
    QString err;
};

Result runClient(const Environment& e, const QStringList& args)
{
    const ChildEnvironment env(e);
    QProcess p;
    p.start(client(), args);
    Result r;
    if (!QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, 60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// One recorder on loopback whose stream starts at 2017-02-13 15:33:20 UTC
// and ends after three seconds of samples, sent as fast as they are taken.
bool startRecorder(RecSimRunner& sim, const Environment& e)
{
    sim.addRecorder({{"serial", 1234}, {"type", 5}, {"ip", "127.0.0.2"}, {"mask", "255.0.0.0"}, {"streamRate", 4000},
        {"streamBits", 16}, {"streamPacing", "fast"}, {"streamStartTime", 1487000000}, {"streamEndAfterSeconds", 3}});
    sim.setExtraArguments({"--services", "stream"});
    // The simulator too runs in the environment under test.
    const ChildEnvironment env(e);
    return sim.start(RecSimRunner::OnLoopback);
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The log's lines begin with the moment they were written; the rest must
// agree, line by line.
QStringList withoutTimeStamps(const QByteArray& log)
{
    return QString::fromUtf8(log)
        .replace(QRegularExpression("^\\[[^]]*\\]: ", QRegularExpression::MultilineOption), "[]: ")
        .split('\n');
}

// Where two files part, and what each holds there.
QString difference(const QByteArray& actual, const QByteArray& expected)
{
    int at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    const auto around = [at](const QByteArray& b) {
        return QString::fromLatin1(b.mid(std::max(0, at - 24), 64).toPercentEncoding(" =,;#-:./+"));
    };
    return QString("at byte %1 of %2 (%3 expected):\n  %4\nnot\n  %5")
        .arg(at)
        .arg(actual.size())
        .arg(expected.size())
        .arg(around(actual), around(expected));
}

} // namespace

class TestFilesInAnyLocale : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void loggedFiles();
    void mergedFiles();
    void printedTimesInPlainDigits();

private:
    // Runs the client in each environment into the same folder name, and
    // compares what it left there, file by file.
    void compareRuns(const std::function<void(const Environment&)>& run, int wavFiles);
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFilesInAnyLocale::initTestCase()
{
    // Without the language the comparison would prove nothing.
    locale_t german = newlocale(LC_ALL_MASK, kGerman.lang, locale_t(0));
    if (!german)
        QFAIL("the de_DE.UTF-8 locale is missing: run tools/dev/setup");
    freelocale(german);
}

void TestFilesInAnyLocale::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestFilesInAnyLocale::compareRuns(const std::function<void(const Environment&)>& run, int wavFiles)
{
    const QString out = m_dir->filePath("out");
    for (const Environment* e : {&kPlain, &kGerman, &kOwnDigits}) {
        QVERIFY(QDir().mkpath(out));
        run(*e);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QDir().rename(out, m_dir->filePath(e->lang)));
    }
    const QDir plain(m_dir->filePath(kPlain.lang));
    const QStringList wavs = plain.entryList({"*.wav"}, QDir::Files, QDir::Name);
    const QStringList logs = plain.entryList({"*.txt"}, QDir::Files, QDir::Name);
    QCOMPARE(wavs.size(), wavFiles);
    for (const Environment* e : {&kGerman, &kOwnDigits}) {
        const QDir other(m_dir->filePath(e->lang));
        QCOMPARE(other.entryList({"*.wav"}, QDir::Files, QDir::Name), wavs);
        for (const QString& name : wavs) {
            const QByteArray expected = contents(plain.filePath(name));
            QVERIFY(expected.size() > 44);
            QVERIFY2(contents(other.filePath(name)) == expected,
                qPrintable(QString("%1 differs under %2: %3")
                               .arg(name, e->lang, difference(contents(other.filePath(name)), expected))));
        }
        // Its name holds the moment of the merge; its lines must agree but for their time stamps.
        const QStringList otherLogs = other.entryList({"*.txt"}, QDir::Files, QDir::Name);
        QCOMPARE(otherLogs.size(), logs.size());
        for (int i = 0; i < logs.size(); ++i)
            QCOMPARE(withoutTimeStamps(contents(other.filePath(otherLogs[i]))),
                withoutTimeStamps(contents(plain.filePath(logs[i]))));
    }
}

void TestFilesInAnyLocale::loggedFiles()
{
    compareRuns(
        [this](const Environment& e) {
            RecSimRunner sim;
            QVERIFY2(startRecorder(sim, e), qPrintable(sim.errorString() + sim.log()));
            const Result r =
                runClient(e, {"log", "127.0.0.2", "--out", m_dir->filePath("out"), "--length", "2", "--prefix", "LOC"});
            // The recorder ends the stream: "Stream is stopped."
            QVERIFY2(r.code == 3, qPrintable(QString::number(r.code) + " " + r.err));
        },
        2);
}

void TestFilesInAnyLocale::mergedFiles()
{
    QStringList files;
    for (quint16 serial : {1234, 1235}) {
        for (int minute = 0; minute < 2; ++minute) {
            WavFixture f;
            f.dir = m_dir->path().toStdString();
            f.serial = serial;
            f.start = 1486980000 + minute * 60 + (serial == 1235 && minute == 0 ? 1 : 0);
            f.rate = 1000;
            f.bits = 16;
            f.frames = 60000;
            QVERIFY(f.write());
            files << QString::fromStdString(f.path());
        }
    }
    compareRuns(
        [&](const Environment& e) {
            const Result r = runClient(e,
                QStringList {"merge", "--out", m_dir->filePath("out"), "--channels", "1234,1235", "--from",
                    "2017-02-13T10:00:00", "--to", "2017-02-13T10:30:00", "--length", "1"} +
                    files);
            QVERIFY2(r.code == 0, qPrintable(QString::number(r.code) + " " + r.err));
        },
        2);
}

void TestFilesInAnyLocale::printedTimesInPlainDigits()
{
    // Scripts read the client's lines too.
    RecSimRunner sim;
    QVERIFY2(startRecorder(sim, kOwnDigits), qPrintable(sim.errorString() + sim.log()));
    const Result r = runClient(kOwnDigits, {"stream", "127.0.0.2"});
    QVERIFY2(
        r.out.contains("header: 2017-02-13 15:33:22 UTC, seq 8000, 1 channel, 4000 S/s"), qPrintable(r.out + r.err));
}

QTEST_GUILESS_MAIN(TestFilesInAnyLocale)
#include "tst_filesinanylocale.moc"
