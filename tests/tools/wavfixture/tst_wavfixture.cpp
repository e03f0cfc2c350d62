// SPDX-License-Identifier: MIT
#include "wavfixture.h"

#include <QtTest>

namespace {

// Runs the wavfixture program as a child process, then reads the files it wrote through soxi,
// sndfile-info and sox, which must be on the path. The tests take their rows from the matching
// _data slots where there is one, and compare exit codes and text with what they expect. A program
// that fails to start or runs past 60 seconds gives an empty string and leaves the caller's
// exitCode and err untouched, which is why callers start with -1.
QString run(const QString& program, const QStringList& args, int* exitCode = nullptr, QString* err = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return QString();
    if (exitCode)
        *exitCode = p.exitCode();
    if (err)
        *err = QString::fromLocal8Bit(p.readAllStandardError());
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// With VANTOR_BIN_DIR unset the path is just /wavfixture, so the variable has to be set before the
// tests run.
QString tool()
{
    return qEnvironmentVariable("VANTOR_BIN_DIR") + "/wavfixture";
}

} // namespace

// The fixture is what the other tests trust to look like a recording:
// check it against readers nobody here wrote.
class TestWavFixture : public QObject
{
    Q_OBJECT

private slots:
    void readersAgree_data();
    void readersAgree();
    void consecutiveFiles();
    void badOptions_data();
    void badOptions();
};

// frames is rate times seconds: 48000 * 1.5 = 72000 and 1000 * 3.001 = 3001. seconds stays text so
// that the tool gets exactly these digits.
void TestWavFixture::readersAgree_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<int>("frames");
    QTest::newRow("24-bit ramp") << 48000 << 24 << "1.5"
                                 << "ramp" << 72000;
    QTest::newRow("16-bit sine") << 8000 << 16 << "2"
                                 << "sine" << 16000;
    QTest::newRow("8-bit noise") << 1000 << 8 << "3.001"
                                 << "noise" << 3001;
    QTest::newRow("32-bit noise") << 96000 << 32 << "0.25"
                                  << "noise" << 24000;
}

void TestWavFixture::readersAgree()
{
    QFETCH(int, rate);
    QFETCH(int, bits);
    QFETCH(QString, seconds);
    QFETCH(QString, signal);
    QFETCH(int, frames);
    QTemporaryDir dir;
    int code = -1;
    const QString out = run(tool(),
        {"--out", dir.path(), "--serial", "321", "--start", "2020-01-01T12:00:00", "--rate", QString::number(rate),
            "--bits", QString::number(bits), "--seconds", seconds, "--signal", signal},
        &code);
    QCOMPARE(code, 0);
    // The name holds the serial padded to four digits, 321 as 0321, then the start date and time.
    const QString path = dir.filePath("REC0321_20200101_120000.wav");
    QCOMPARE(out, path + "\n");

    QCOMPARE(run("soxi", {"-c", path}).trimmed(), QString("1"));
    QCOMPARE(run("soxi", {"-r", path}).trimmed(), QString::number(rate));
    QCOMPARE(run("soxi", {"-b", path}).trimmed(), QString::number(bits));
    QCOMPARE(run("soxi", {"-s", path}).trimmed(), QString::number(frames));
    const QString info = run("sndfile-info", {path});
    // The closing \b stops a longer number from matching, such as 720001 for 72000.
    QVERIFY2(info.contains(QRegularExpression("Frames\\s*:\\s*" + QString::number(frames) + "\\b")), qPrintable(info));
    QVERIFY(info.contains(QRegularExpression("Sample Rate\\s*:\\s*" + QString::number(rate) + "\\b")));
    QVERIFY(info.contains(QRegularExpression("ICMT : 3.0 Vpk,-180 dB")));

    // The samples, as sox decodes them, are the ones the fixture computes.
    QProcess sox;
    sox.start("sox", {path, "-t", "raw", "-"});
    QVERIFY(sox.waitForFinished(60000));
    const QByteArray raw = sox.readAllStandardOutput();
    // These settings must repeat the options given to the tool above, or the comparison means
    // nothing.
    WavFixture f;
    f.serial = 321;
    f.rate = quint32(rate);
    f.bits = unsigned(bits);
    f.signal = signal == "ramp" ? WavFixture::Ramp : signal == "sine" ? WavFixture::Sine : WavFixture::Noise;
    // samples() fills this buffer through a bare pointer, so it must already have its full size:
    // 72000 frames of 24 bits are 216000 bytes.
    QByteArray expected(frames * bits / 8, '\0');
    f.samples(0, quint64(frames), reinterpret_cast<uint8_t*>(expected.data()));
    QCOMPARE(raw.size(), expected.size());
    QVERIFY(raw == expected);
}

void TestWavFixture::consecutiveFiles()
{
    QTemporaryDir dir;
    int code = -1;
    const QString out = run(tool(),
        {"--out", dir.path(), "--serial", "1234", "--start", "1487000000", "--rate", "100", "--bits", "16", "--seconds",
            "300", "--files", "3"},
        &code);
    QCOMPARE(code, 0);
    // 1487000000 is 2017-02-13 15:33:20 UTC, and each file starts 300 seconds after the one
    // before, hence 15:38:20 and 15:43:20.
    QCOMPARE(out.split('\n', Qt::SkipEmptyParts),
        QStringList({dir.filePath("REC1234_20170213_153320.wav"), dir.filePath("REC1234_20170213_153820.wav"),
            dir.filePath("REC1234_20170213_154320.wav")}));
    for (const QString& path : out.split('\n', Qt::SkipEmptyParts))
        QCOMPARE(run("soxi", {"-D", path}).trimmed(), QString("300.000000"));
}

void TestWavFixture::badOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("bits") << QStringList {"--bits", "12"} << "bit depth must be 8, 16, 24 or 32";
    QTest::newRow("serial") << QStringList {"--serial", "70000"} << "bad serial: 70000";
    QTest::newRow("time") << QStringList {"--start", "tomorrow"} << "bad start time: tomorrow";
    QTest::newRow("option") << QStringList {"--colour", "red"} << "unknown option --colour";
    QTest::newRow("missing folder") << QStringList {"--out", "/nonexistent/x"} << "No such file or directory";
}

void TestWavFixture::badOptions()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QTemporaryDir dir;
    int code = -1;
    QString err;
    if (!args.contains("--out"))
        args << "--out" << dir.path();
    run(tool(), args, &code, &err);
    // A tool that never ran would pass here with -1; the message check below then fails on the
    // empty err.
    QVERIFY(code != 0);
    QVERIFY2(err.contains(message), qPrintable(err));
}

QTEST_GUILESS_MAIN(TestWavFixture)
#include "tst_wavfixture.moc"
