// SPDX-License-Identifier: MIT
#include "diagnosticscapture.h"
#include "fakestreamrecorder.h"
#include "nevstreamchunkwriter.h"
#include "nevstreamframe.h"
#include "pelwavdatachunk.h"
#include "pelwavinfodatahci.h"
#include "pelwavsetupdata.h"
#include "pelwavwriter.h"
#include "vantorctljson.h"
#include "wavfixture.h"
#include "wavtestutil.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <csignal>
#include <iostream>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Start of the streams that the log tests serve. The file names those tests expect follow from it:
// a stream begun at t0 gives a file named _20170213_153320, and with files of two seconds the next
// one is _20170213_153322. Changing the value means changing those names and the 1487000000 and
// 15:33:20 that wavinfoOfOwnFiles() expects.
const uint32_t t0 = 1487000000; // 2017-02-13 15:33:20 UTC

// The client under test is found through the environment, so VANTOR_BIN_DIR has to be set for the
// run. With it unset the path shrinks to "/vantorctl".
QString client()
{
    return qEnvironmentVariable("VANTOR_BIN_DIR") + "/vantorctl";
}

struct Result
{
    // Stays -1 when the client was not run to its end: it outlived the wait, crashed, or
    // runMerge() could not make the output folder. The tests expect statuses from 0 to 4, so -1
    // fails each comparison.
    int code = -1;
    QString out;
    QString err;
};

// Runs the client to its end and gathers its status and both output streams, which the tests
// compare separately. On a timeout of two minutes the result comes back with code -1 and empty
// texts, and the QProcess destructor kills the client that is still running.
Result runClient(const QStringList& args)
{
    QProcess p;
    p.start(client(), args);
    Result r;
    // Keep the event loop running: a fake recorder in this process serves
    // the client meanwhile.
    if (!QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, 120000))
        return r;
    // exitCode() means something only after a normal exit, so a crash is turned into -1 here and
    // can't pass for one of the client's own statuses.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// vantorctl merge of the files into `out` (made here): slots of `minutes`
// from 10:00:00 up to `to` on the fixtures' day.
Result runMerge(const QString& out, const QString& channels, const QString& to, int minutes, const QStringList& files)
{
    // The merge refuses an output folder that doesn't exist, as the "missing folder" row of
    // mergeFailures_data() shows, so it is made first. mkpath() also succeeds when the folder is
    // there already.
    if (!QDir().mkpath(out))
        return Result();
    return runClient(QStringList {"merge", "--out", out, "--channels", channels, "--from", "2017-02-13T10:00:00",
                         "--to", to, "--length", QString::number(minutes)} +
        files);
}

// Asks sox's own header reader about a file, so that lengths, rates and channel counts are checked
// by a program other than the client. A missing soxi or an unreadable file gives an empty string,
// which fails the caller's comparison. The tests use -s for samples per channel, -c for channels
// and -r for the rate.
QString soxi(const QString& option, const QString& path)
{
    QProcess p;
    p.start("soxi", {option, path});
    p.waitForFinished(30000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

QByteArray asArray(const std::vector<uint8_t>& v)
{
    // This QByteArray constructor copies the bytes, so the result outlives the vector, which in
    // the callers here is mostly a temporary returned by NevStreamFrame::build().
    return QByteArray(reinterpret_cast<const char*>(v.data()), int(v.size()));
}

// One framed event header as the fake recorder sends it: key, device, status and sample format, in
// that order, in a single frame. Of these the tests vary the time, the sequence number, the rate
// and the format byte. The default 0x82 goes with the 16-bit samples that second() makes, while
// logRefusesFormat_data() passes other values to have the stream refused.
QByteArray header(uint32_t time, uint64_t seq, uint32_t rate, uint8_t format = 0x82)
{
    const uint8_t fw[3] = {1, 0, 0};
    std::vector<uint8_t> p;
    NevStreamChunkWriter::eventKeyV0(p, time, seq);
    NevStreamChunkWriter::deviceInfoV0(p, 5, fw, 1234, -1800);
    NevStreamChunkWriter::streamStatus(p, 200, 400, 90, 1, 0, 1);
    NevStreamChunkWriter::wavSetup(p, rate, 0, format, 1);
    return asArray(NevStreamFrame::build(NevStreamFrame::CODE_EVENT_HEADER, p));
}

// One second of 16-bit mono samples at `rate`.
QByteArray second(uint64_t first, uint32_t rate)
{
    // The second is sent as several data frames of at most 700 samples: 2000 Hz gives 700, 700 and
    // 600, and 1000 Hz gives 700 and 300. A rate of 0 would skip the loop and return no data at
    // all.
    QByteArray out;
    for (uint32_t done = 0; done < rate;) {
        const uint16_t n = uint16_t(std::min<uint32_t>(700, rate - done));
        // Two bytes a sample, all with the same value, which tells the seconds of a stream apart:
        // with 2000 Hz, first = 0 fills with 1, first = 2000 with 2 and first = 4000 with 3.
        std::vector<uint8_t> s(size_t(n) * 2, uint8_t(first / rate + 1));
        std::vector<uint8_t> p;
        // The key's time stays at t0 for each data frame, whatever second it belongs to. What
        // moves on is the sequence number, by the samples already sent, so a caller has to pass a
        // `first` that continues the second before it.
        NevStreamChunkWriter::eventKeyV0(p, t0, first + done);
        NevStreamChunkWriter::streamData(p, uint32_t(first + done), 1, 0x82, n, s.data());
        out += asArray(NevStreamFrame::build(NevStreamFrame::CODE_DATA, p));
        done += n;
    }
    return out;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the test of the same name, and init() goes before each test and before each row of a table. The
// checks here drive the built client as a separate process and look at its status, its two output
// streams and the files it leaves behind.
class TestVantorctlWav : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void wavinfo();
    void clientNeedsNoDesktop();
    void wavinfoOfBadFiles();
    void wavinfoEscapesText();
    void wavinfoJson();
    void wavinfoOfOwnFiles();
    void wavinfoWarns_data();
    void wavinfoWarns();
    void merge();
    void mergePastFourGiB();
    void mergeFailures_data();
    void mergeFailures();
    void mergeLeavesOut_data();
    void mergeLeavesOut();
    void mergeByTrueTime_data();
    void mergeByTrueTime();
    void logUntilCtrlC();
    void logEndedByRecorder();
    void logFailures_data();
    void logFailures();
    void logRefusesFormat_data();
    void logRefusesFormat();

private:
    // A fresh folder for each test and each table row. Tests reuse names such as
    // REC1234_20170213_100000.wav and out/, and several count or list the *.wav files they find,
    // so leftovers from an earlier row would spoil the result.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString fixture(quint16 serial, const QString& start, double seconds);
};

void TestVantorctlWav::init()
{
    // Replacing the pointer destroys the previous QTemporaryDir, which removes its folder with
    // everything in it, the large sparse files included.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

// Writes a 16-bit recording at 1000 Hz and returns its path, or an empty string if it couldn't be
// written. The low rate keeps the files small and makes the numbers easy to follow: 61.5 s is
// 61500 frames, or 123000 bytes.
QString TestVantorctlWav::fixture(quint16 serial, const QString& start, double seconds)
{
    QDateTime t = QDateTime::fromString(start, Qt::ISODate);
    // An ISO text without a zone is parsed as local time. Setting the spec keeps the clock reading
    // and declares it UTC, so 10:00:00 becomes 1486980000 whatever the time zone of the computer.
    // Converting with toUTC() instead would shift the hour.
    t.setTimeSpec(Qt::UTC);
    WavFixture f;
    f.dir = m_dir->path().toStdString();
    f.serial = serial;
    f.start = t.toSecsSinceEpoch();
    f.rate = 1000;
    f.bits = 16;
    f.frames = quint64(seconds * 1000);
    return f.write() ? QString::fromStdString(f.path()) : QString();
}

// Checks the report on a plain recording against numbers worked out by hand: 61500 frames at 1000
// Hz are 61.500 s, shown as 00:01:01 with the fraction dropped, and two bytes a frame make 2000
// bytes/s. An empty error stream is part of the contract for a good file.
void TestVantorctlWav::wavinfo()
{
    const QString file = fixture(4321, "2017-02-13T10:00:00", 61.5);
    const Result r = runClient({"wavinfo", file});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.err, QString());
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0), file);
    QVERIFY(lines.contains("  format:      PCM, 1 channel, 1000 Hz, 16 bit, 2000 bytes/s, block 2"));
    QVERIFY(lines.contains("  length:      61.500 s (00:01:01), 61500 frames, 123000 bytes of samples"));
    QVERIFY(lines.contains("  device:      Hydrel HF #4321"));
    QVERIFY(lines.contains("  created:     2017-02-13T10:00:00+00 (1486980000)"));
    QVERIFY(lines.contains("  sensitivity: -180 dB re 1 V/uPa"));
    // No diagnostics of the library in between.
    QVERIFY(!r.out.contains("Data size"));
}

// Qt Gui and Widgets, with the X, GL and font libraries behind them, took
// most of the client's start-up, which a script reading a thousand files
// pays a thousand times over; a headless logging computer need not have
// them. The dynamic loader lists what it would map without running main.
void TestVantorctlWav::clientNeedsNoDesktop()
{
    QProcess p;
    // Starts from the system environment, so that variables the loader needs to find the Qt
    // libraries, such as LD_LIBRARY_PATH, still reach the client.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With this variable set, glibc's loader prints the libraries and exits with status 0 before
    // main, so --version is never acted on.
    env.insert("LD_TRACE_LOADED_OBJECTS", "1");
    p.setProcessEnvironment(env);
    p.start(client(), {"--version"});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    const QString loaded = QString::fromLocal8Bit(p.readAllStandardOutput());
    // Proves that the list is a real one. Without this check an empty output would pass the loop
    // below, which looks only for names that must be absent.
    QVERIFY2(loaded.contains("Core.so"), qPrintable(loaded));
    for (const char* lib : {"Gui.so", "Widgets.so", "libGL", "libX11", "libxcb"})
        QVERIFY2(!loaded.contains(QLatin1String(lib)), qPrintable(QStringLiteral("%1 in\n%2").arg(lib, loaded)));
}

// One run gets nine paths, two of them good. The good ones still have to be reported, the seven
// others each get a line on the error stream in the order they were given, and the status is 4
// because something failed. Comparing the whole error text also catches an extra or a doubled
// message.
void TestVantorctlWav::wavinfoOfBadFiles()
{
    const QString good = fixture(1, "2017-02-13T10:00:00", 1);
    const QString junk = m_dir->filePath("junk.wav");
    QFile f(junk);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("RIFX plainly not ours");
    f.close();
    // A FIFO nobody writes to would hold a reader that waits for one; a
    // link is read as what it points at.
    const QString fifo = m_dir->filePath("fifo.wav");
    // Opening a FIFO for reading blocks until there is a writer. A client that tried it would hang
    // until runClient() gives up, and the status would be -1 instead of 4.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString toFifo = m_dir->filePath("to-fifo.wav");
    const QString dangling = m_dir->filePath("dangling.wav");
    const QString toGood = m_dir->filePath("to-good.wav");
    QVERIFY(
        QFile::link(fifo, toFifo) && QFile::link(m_dir->filePath("nowhere"), dangling) && QFile::link(good, toGood));
    // /dev/zero stands for an input that can be read without end, and the folder for one that can
    // be opened but holds no file data. Both must be turned down by their kind, not by their
    // content.
    const Result r = runClient({"wavinfo", junk, good, m_dir->filePath("gone.wav"), fifo, toFifo, dangling,
        m_dir->path(), "/dev/zero", toGood});
    QCOMPARE(r.code, 4);
    QVERIFY(r.out.startsWith(good + "\n"));
    QVERIFY(r.out.contains("\n" + toGood + "\n  format:      PCM"));
    QCOMPARE(r.err,
        "vantorctl: " + junk +
            ": not a WAV file with the header of a recording\n"
            "vantorctl: " +
            m_dir->filePath("gone.wav") +
            ": no such file or it cannot be read\n"
            "vantorctl: " +
            fifo +
            ": not a regular file\n"
            "vantorctl: " +
            toFifo +
            ": not a regular file\n"
            "vantorctl: " +
            dangling +
            ": no such file or it cannot be read\n"
            "vantorctl: " +
            m_dir->path() +
            ": a folder, not a file\n"
            "vantorctl: /dev/zero: not a regular file\n");
}

void TestVantorctlWav::wavinfoEscapesText()
{
    // What a hostile recorder can put in a file it lets us fetch: terminal
    // sequences, a forged line and text turned around, in every field and
    // in a chunk's code and the file's own name.
    const QString path = m_dir->filePath("REC1234_\x1b[2J_20170213_100000.wav");
    // The doubled backslashes hand the escapes to the helper as text, and it plants the real
    // characters; wavinfoJson() reads them back as such. --junk-code takes the four bytes of a
    // chunk's code in hex, here an escape sequence that clears the screen.
    QVERIFY(recorderWav(path,
        {"--frames", "2000", "--junk", "4", "--junk-code", "1b5b324a", "--info", "IART=\\x1b[31mHydrel\\x07 #1234",
            "--info", "IPRD=\\x1b[31mRED\\x1b[0m\\x1b]0;pwned\\x07", "--info", "ISFT=Fw\\u202egnp.exe", "--info",
            "INAM=a\\n  warning:     forged", "--info", "ICRD=2017\\u2066\\u009b2J"}));
    const Result r = runClient({"wavinfo", path});
    QCOMPARE(r.code, 0);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // Each planted character must be shown as a visible escape. The file's own line is matched by
    // its end, because the folder in front of it is different in each run.
    for (const char* line : {"REC1234_\\x1b[2J_20170213_100000.wav", "  device:      \\x1b[31mHydrel\\x07 #1234",
             "  model:       \\x1b[31mRED\\x1b[0m\\x1b]0;pwned\\x07", "  creator:     Fw\\u202egnp.exe",
             "  name:        a\\x0a  warning:     forged", "  created:     2017\\u2066\\u009b2J",
             "  warning:     the chunk after \"fmt \" is \"\\x1b[2J\" (4 bytes), not \"data\""})
        QVERIFY2(lines.contains(line) || lines.value(0).endsWith(line), qPrintable(line + QString(" in\n") + r.out));
    // One is the genuine warning about the unknown chunk, the other is the forged text, which
    // stays inside the "name" line since its line feed is printed as \x0a. The whole-line match
    // above shows that it did not become a line of its own.
    QCOMPARE(r.out.count("warning:"), 2);
    // A sweep over the entire output, so a raw character is caught wherever it is printed. Refused
    // are the C0 controls except the line feed, DEL, the C1 controls from 0x80 to 0x9f, and the
    // two direction marks planted above.
    for (const QChar c : r.out) {
        const ushort u = c.unicode();
        QVERIFY2((u >= 0x20 || u == '\n') && u != 0x7f && (u < 0x80 || u >= 0xa0) && u != 0x202e && u != 0x2066,
            qPrintable(QString::number(u, 16)));
    }
}

// One JSON object a file, errors included, read by Python's json: the
// recorder's texts come back exactly as planted while the bytes printed
// hold no control character or mark a terminal would act on.
void TestVantorctlWav::wavinfoJson()
{
    const QString good = fixture(4321, "2017-02-13T10:00:00", 61.5);
    const QString hostile = m_dir->filePath("REC1234_\x1b[2J_20170213_100000.wav");
    QVERIFY(recorderWav(hostile,
        {"--frames", "2000", "--junk", "4", "--junk-code", "1b5b324a", "--info", "IART=\\x1b[31mHydrel\\x07 #1234",
            "--info", "IPRD=\\x1b[31mRED\\x1b[0m\\x1b]0;pwned\\x07", "--info", "ISFT=Fw\\u202egnp.exe", "--info",
            "INAM=a\\n  warning:     forged", "--info", "ICRD=2017\\u2066\\u009b2J"}));
    const QString gone = m_dir->filePath("gone.wav");
    // Two readable files, a missing one and an empty name: the last two cover errors, which must
    // appear both as JSON objects on the output and as messages on the error stream.
    const Result r = runClient({"wavinfo", "--json", good, hostile, gone, ""});
    QCOMPARE(r.code, 4);
    QCOMPARE(
        r.err, "vantorctl: " + gone + ": no such file or it cannot be read\nvantorctl: wavinfo: an empty file name\n");
    // One line for each of the four arguments. A raw line feed from the planted name would make it
    // five, and the script below, which parses line by line, would fail.
    QCOMPARE(r.out.count('\n'), 4);
    for (const QChar c : r.out) {
        const ushort u = c.unicode();
        QVERIFY2((u >= 0x20 || u == '\n') && u != 0x7f && (u < 0x80 || u >= 0xa0) && u != 0x202e && u != 0x2066,
            qPrintable(QString::number(u, 16)));
    }

    const QString lines = m_dir->filePath("wavinfo.json");
    QFile f(lines);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(r.out.toUtf8());
    f.close();
    const char* script = R"(import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    o = json.loads(line)
    if "error" in o:
        print(json.dumps(["error", o["file"], o["error"]]))
        continue
    print(json.dumps([o["file"], o["format"], o["channels"], o["sample_rate"], o["bits"], o["frames"],
                      o["seconds"], o["sample_bytes"], [c["code"] for c in o["chunks"]], len(o["warnings"])]))
    i = o["info"]
    print(json.dumps([i["layout"], i["device"], i["model"], i["created"], i["timestamp"], i["creator"], i["name"],
                      i["peak_volts"], i["sensitivities"], i["humidities"], i["temperatures"], i["sequence"]]))
)";
    const QStringList read = run("python3", {"-c", script, lines}).split('\n');
    const QString escapedName = QString(hostile).replace("\x1b", "\\u001b");
    // The recorder's texts come back as the real characters, but the chunk's code is handed over
    // already escaped: its value holds a literal backslash, which the script's output doubles. The
    // planted date is no valid time, so its timestamp is null, while the text itself is kept. The
    // artist text "... #1234" is split into a name and a serial.
    QCOMPARE(read,
        QStringList({"[\"" + good + "\", \"PCM\", 1, 1000, 16, 61500, 61.5, 123000, [\"LIST\", \"fmt \", \"data\"], 0]",
            ("[\"recorder\", {\"name\": \"Hydrel HF\", \"serial\": \"4321\"}, \"QRz-TTT\", \"2017-02-13T10:00:00+00\", "
             "1486980000, \"RecFw 2.14\", \"REC4321_20170213_100000\", \"3.0\", [\"-180\"], [\"45.7\"], [\"21.9\"], "
             "\"0\"]"),
            "[\"" + escapedName +
                "\", \"PCM\", 1, 1000, 16, 2000, 2, 4000, "
                "[\"LIST\", \"fmt \", \"\\\\x1b[2J\", \"data\"], 1]",
            ("[\"recorder\", {\"name\": \"\\u001b[31mHydrel\\u0007\", \"serial\": \"1234\"}, "
             "\"\\u001b[31mRED\\u001b[0m\\u001b]0;pwned\\u0007\", \"2017\\u2066\\u009b2J\", null, "
             "\"Fw\\u202egnp.exe\", "
             "\"a\\n  warning:     forged\", \"3.0\", [\"-180\"], [\"45.7\"], [\"21.9\"], \"0\"]"),
            "[\"error\", \"" + gone + "\", \"no such file or it cannot be read\"]",
            "[\"error\", \"\", \"an empty file name\"]"}));
    QCOMPARE(VantorctlJson::undocumented("wavinfo", r.out), QString());
}

// Closes the circle: what the logger's writer and the merger write, wavinfo has to read without a
// warning. The first half drives PelWavWriter in this process, the second runs the real merge and
// reads its result.
void TestVantorctlWav::wavinfoOfOwnFiles()
{
    // A file as the logger writes it: one device logged alone.
    {
        PelWavWriter writer(60, m_dir->path().toStdString());
        PelWavInfoDataHCI info(1);
        info.setNumChannels(1);
        info.setFilename("WAV_20170213_153320");
        info.setCreator("PelWavLoggerV0  ");
        info.setTime(int(t0));
        info.setSerialNo(1234, 1);
        info.setDeviceType(5, 1);
        info.setVoltsPk(3);
        // The setter takes an unsigned value, so -180 travels as 65356 and must come back as -180.
        // Humidity and temperature are set in tenths: 455 reads back as 45.5 and -15 as -1.5.
        info.setSensitivity(uint16_t(-180), 1);
        info.setHumidity(455, 1);
        info.setTemperature(-15, 1);
        info.setSeqNum(480000);
        PelWavSetupData setup;
        setup.setSampleRate(1000);
        setup.setBitDepth(16);
        // 4000 bytes are 2000 frames of 16-bit mono, two seconds at 1000 Hz. The chunk is given a
        // bare pointer into this array, which therefore is declared so that it outlives the
        // dispatch and finishFile() below.
        QByteArray samples(4000, '\x11');
        PelWavDataChunk chunk;
        chunk.setBitDepth(16);
        chunk.setNumChannels(1);
        chunk.setNumSamples(2000);
        chunk.setData(reinterpret_cast<uint8_t*>(samples.data()));
        DiagnosticsCapture quiet;
        // The writer gets the header information and the sample format before the samples, the
        // order in which a recorder's stream brings them.
        for (PelWavEventData* d : std::initializer_list<PelWavEventData*> {&info, &setup, &chunk}) {
            WavStreamEvent ev(d);
            // One call need not finish an event, so it is offered again until the writer marks it
            // handled.
            while (!ev.handled)
                writer.dispatch(&ev);
        }
        // The file has to be finished before the client, another process, reads it, since the
        // lengths checked below come from what is on disk.
        writer.finishFile();
    }
    const QString logged = m_dir->filePath("WAV_20170213_153320.wav");
    Result r = runClient({"wavinfo", logged});
    QCOMPARE(r.code, 0);
    QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    for (const char* line : {"  length:      2.000 s (00:00:02), 2000 frames, 4000 bytes of samples",
             "  device:      Hydrel HF #1234", "  created:     2017-02-13T15:33:20+00 (1487000000)",
             "  creator:     PelWavLoggerV0", "  name:        not recorded", "  peak volts:  3.000000",
             "  sensitivity: -180 dB re 1 V/uPa", "  humidity:    45.5 %RH", "  temperature: -1.5 deg C",
             "  max count:   not recorded", "  sequence:    480000"})
        QVERIFY2(lines.contains(line), qPrintable(line + QString(" in\n") + r.out));
    QVERIFY(!r.out.contains("warning"));

    // A merge of two recorders names its host and both channels.
    const QStringList files {fixture(1234, "2017-02-13T10:00:00", 60), fixture(1235, "2017-02-13T10:00:00", 60)};
    const QString out = m_dir->filePath("out");
    QCOMPARE(runMerge(out, "1234,1235", "2017-02-13T10:30:00", 1, files).code, 0);
    r = runClient({"wavinfo", out + "/MERGED_20170213_100000.wav"});
    QCOMPARE(r.code, 0);
    lines = r.out.split('\n', Qt::SkipEmptyParts);
    for (const char* line :
        {"  format:      PCM, 2 channels, 1000 Hz, 16 bit, 4000 bytes/s, block 4", "  device:      HCI #0",
            "  channel 1:   Hydrel HF #1234", "  channel 2:   Hydrel HF #1235", "  creator:     PelWavMergerV0",
            "  sensitivity: -180, -180 dB re 1 V/uPa", "  humidity:    45.7, 45.7 %RH"})
        QVERIFY2(lines.contains(line), qPrintable(line + QString(" in\n") + r.out));
}

// `recwav` holds the arguments for recorderWav(), or just "sox" for a file made by sox itself.
// `length` is the text expected after "length:". An empty `warning` means that the word must not
// occur in the output at all, so a row without one is a check too.
void TestVantorctlWav::wavinfoWarns_data()
{
    QTest::addColumn<QStringList>("recwav");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("warning");
    const QString twoSeconds = "2.000 s (00:00:02), 2000 frames, 4000 bytes of samples";
    // Chunks that sox, ffmpeg, libsndfile and broadcast recorders write
    // between the format and the samples.
    for (const char* code : {"JUNK", "fact", "LIST", "bext"})
        QTest::addRow("%s after fmt", code)
            << QStringList {"--junk", "28", "--junk-code", QByteArray(code).toHex()} << twoSeconds << "";
    QTest::newRow("unknown chunk after fmt") << QStringList {"--junk", "28", "--junk-code", "7a7a7a7a"} << twoSeconds
                                             << "the chunk after \"fmt \" is \"zzzz\" (28 bytes), not \"data\"";
    QTest::newRow("data size left open") << QStringList {"--open-size"} << twoSeconds
                                         << "the data size is 0xFFFFFFFF, left open by a streaming writer: the "
                                            "samples are taken to the end of the file";
    QTest::newRow("Python's wave, INFO after the samples") << QStringList {"--writer", "wave"} << twoSeconds << "";
    QTest::newRow("sox, no INFO at all") << QStringList {"sox"} << twoSeconds << "";
    QTest::newRow("48 frames at 48 kHz") << QStringList {"--rate", "48000", "--frames", "48"}
                                         << "0.001 s (00:00:00), 48 frames, 96 bytes of samples"
                                         << "";
    QTest::newRow("RF64") << QStringList {"--rf64"} << twoSeconds << "";
    // 5 GiB of samples, on a sparse file: a header that must say so in 64
    // bits, or one whose 32-bit sizes wrapped.
    const QString fiveGiB = "2684354.560 s (745:39:14), 2684354560 frames, 5368709120 bytes of samples";
    QTest::newRow("RF64 of 5 GiB") << QStringList {"--rf64", "--sparse-bytes", "5368709120"} << fiveGiB << "";
    // A 32-bit size field keeps 5368709120 minus 4294967296, which is 1073741824, the size the
    // warning quotes. The reader has to notice this from the length of the file and take the
    // samples up to its end.
    QTest::newRow("RIFF of 5 GiB, sizes wrapped")
        << QStringList {"--sparse-bytes", "5368709120"} << fiveGiB
        << "the file is 5368709346 bytes, more than the 4 GiB a RIFF file's sizes can count: its data size "
           "(1073741824) has wrapped, and the 5368709120 bytes up to the end of the file are taken as samples";
}

void TestVantorctlWav::wavinfoWarns()
{
    QFETCH(QStringList, recwav);
    QFETCH(QString, length);
    QFETCH(QString, warning);
    const QString path = m_dir->filePath("REC1234_20170213_100000.wav");
    if (recwav == QStringList {"sox"}) {
        QProcess sox;
        sox.start("sox", {"-n", "-r", "1000", "-b", "16", "-c", "1", path, "synth", "2", "sine", "100"});
        QVERIFY(sox.waitForFinished(30000));
    } else {
        // Rows that don't choose a length get 2000 frames, the two seconds that `twoSeconds`
        // describes. The row at 48 kHz brings its own --frames, which must not be given a second
        // time.
        QVERIFY(recorderWav(
            path, recwav + (recwav.contains("--frames") ? QStringList() : QStringList {"--frames", "2000"})));
    }
    const Result r = runClient({"wavinfo", path});
    QCOMPARE(r.code, 0);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.contains("  length:      " + length), qPrintable(r.out));
    if (warning.isEmpty())
        QVERIFY2(!r.out.contains("warning"), qPrintable(r.out));
    else
        QVERIFY2(lines.contains("  warning:     " + warning), qPrintable(r.out));
    if (recwav.contains("wave")) {
        // Python's wave writes no list of its own; ours is after the samples.
        QVERIFY2(lines.contains("  device:      Hydrel HF #1234"), qPrintable(r.out));
        QVERIFY2(lines.contains("  humidity:    45.7 %RH"), qPrintable(r.out));
    }
    // A file without any INFO is still a readable WAV file: it gets status 0 and a remark, not a
    // warning.
    if (recwav == QStringList {"sox"})
        QVERIFY2(lines.contains("  info:        not recorded"), qPrintable(r.out));
    if (recwav.contains("--rf64"))
        QVERIFY2(lines.contains("  format:      PCM in RF64, 1 channel, 1000 Hz, 16 bit, 2000 bytes/s, block 2"),
            qPrintable(r.out));
}

// Five recordings over two slots of one minute. In the first slot one channel starts a second
// late; in the second a third device, 999, takes part without having been given a channel. It is
// left out with a warning, and the status is still 0, unlike the cases in mergeLeavesOut(). The
// end time is written with a space here and with a T in other tests, and both are accepted.
void TestVantorctlWav::merge()
{
    const QStringList files {fixture(1234, "2017-02-13T10:00:00", 60), fixture(1235, "2017-02-13T10:00:01", 59),
        fixture(1234, "2017-02-13T10:01:00", 60), fixture(1235, "2017-02-13T10:01:00", 60),
        fixture(999, "2017-02-13T10:01:00", 60)};
    const QString out = m_dir->filePath("out");
    const Result r = runMerge(out, "1234,1235", "2017-02-13 10:30:00", 1, files);
    QCOMPARE(r.code, 0);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QVERIFY(lines.value(0).startsWith("Merge log: " + out + "/MERGELOG_"));
    // The first 11 characters are "Merge log: ", and what remains is the path of the log, which
    // must exist.
    QVERIFY(QFile::exists(lines.value(0).mid(11)));
    QCOMPARE(lines.mid(1),
        QStringList({"Building merge plan...", "Starting Merge.", "Merging file: MERGED_20170213_100000.wav (1 of 2)",
            "Merging file: MERGED_20170213_100100.wav (2 of 2)", "Merge complete: 2 of 2 files written to " + out}));
    // The device without a channel is named on the error stream.
    QCOMPARE(r.err,
        "vantorctl: merge: Warning: " + files[4] + " is from a device (999) that is not assigned to a channel.\n");
    // Two channels show that device 999 did not add one of its own, and 60000 samples per channel
    // are the full minute.
    QCOMPARE(soxi("-c", out + "/MERGED_20170213_100100.wav"), QString("2"));
    QCOMPARE(soxi("-s", out + "/MERGED_20170213_100100.wav"), QString("60000"));
}

// A slot of two 512 kHz 32-bit recorders for 1,060 s passes the 4 GiB a
// WAV file can count after 1,048 whole seconds: the merge goes on in a
// second file named by its first sample. The inputs are sparse, their
// samples silence but for a counter around the split, so that reading a
// few thousand frames on either side shows no sample lost, doubled or
// swapped between channels. The first file is written whole (4.3 GB).
void TestVantorctlWav::mergePastFourGiB()
{
    const qint64 rate = 512000;
    const qint64 frames = 1060 * rate;
    // A merged frame is two channels of four bytes, so a second takes 4096000 bytes. 4294967296
    // divided by that is 1048.576, and the file is cut at the whole second below it. That second,
    // 17 minutes 28 after the start, gives the next file its name, 101728.
    const qint64 split = 1048 * rate;
    const qint64 window = 2048;
    struct statvfs fs = {};
    QCOMPARE(::statvfs(QFile::encodeName(m_dir->path()).constData(), &fs), 0);
    const qint64 room = qint64(fs.f_bavail) * qint64(fs.f_frsize);
    // The first merged file alone takes about 4.3 GB. A computer without the room skips the test
    // instead of reporting a failure of the merge. f_bavail counts the blocks open to an ordinary
    // user, not those reserved for root.
    if (room < (qint64(6) << 30))
        QSKIP(qPrintable(QStringLiteral("needs 6 GiB free in %1 for a 4.3 GB merge; %2 MiB are")
                             .arg(m_dir->path())
                             .arg(room >> 20)));
    QStringList inputs;
    for (int serial : {1001, 1002}) {
        const QString path = m_dir->filePath(QStringLiteral("REC%1_20170213_100000.wav").arg(serial));
        QVERIFY(recorderWav(path,
            {"--serial", QString::number(serial), "--rate", QString::number(rate), "--bits", "32", "--frames", "0",
                "--sparse-bytes", QString::number(frames * 4)}));
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        // st_blocks counts units of 512 bytes really in use. An input of about 2.2 GB that is
        // stored sparsely stays far below the limit of 16 MiB; more than that means the holes were
        // written out.
        if (qint64(st.st_blocks) * 512 > (qint64(1) << 24))
            QSKIP("the file system of the test's folder stores no sparse files: the inputs would take 4.3 GB more");
        QFile in(path);
        QVERIFY(in.open(QIODevice::ReadOnly));
        // The samples start after the four letters of the chunk's code and its four bytes of size.
        // If "data" isn't found, indexOf() gives -1 and the sum is 7, which the check below turns
        // down.
        const qint64 data = in.read(4096).indexOf("data") + 8;
        in.close();
        QVERIFY(data > 8);
        // Channel 1 counts the frames, channel 2 counts them negated.
        std::vector<qint32> counter;
        // 4096 values, half of them on each side of the split. The largest is 536578047, well
        // within a qint32. Opposite signs on the two channels make a swap visible at each counted
        // frame.
        for (qint64 f = split - window; f < split + window; ++f)
            counter.push_back(qint32(serial == 1001 ? f : -f));
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const ssize_t bytes = ssize_t(counter.size() * 4);
        // Writes in place, without truncating, so the rest of the file keeps its holes. An input
        // is mono with four bytes a frame, hence the factor 4.
        QCOMPARE(::pwrite(fd, counter.data(), size_t(bytes), off_t(data + (split - window) * 4)), bytes);
        ::close(fd);
        inputs << path;
    }
    const QString out = m_dir->filePath("out");
    // Slots of 20 minutes hold all 1060 s, so a second file can only come from the size limit and
    // not from a slot's end.
    const Result r = runMerge(out, "1001,1002", "2017-02-13T11:00:00", 20, inputs);
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("Continuing in file: MERGED_20170213_101728.wav"), qPrintable(r.out));
    const QString first = out + "/MERGED_20170213_100000.wav";
    const QString next = out + "/MERGED_20170213_101728.wav";
    QCOMPARE(QDir(out).entryList({"*.wav"}), QStringList({QFileInfo(first).fileName(), QFileInfo(next).fileName()}));
    // 1048 s of samples are 4292608000 bytes. The upper bound is 8 above the largest 32-bit number
    // because a RIFF size doesn't count its own field and the four letters before it.
    QVERIFY(QFileInfo(first).size() > 4290000000LL && QFileInfo(first).size() <= 0xFFFFFFFFLL + 8);

    const QString python = pythonWithNumpy();
    if (python.isEmpty())
        QSKIP("no python3 with numpy (tools/dev/setup installs python3-numpy)");
    // Reads the last 2049 frames of the first file and the first 2049 of the second, and joins
    // them. They must continue the count without a break, with a zero at either end, where the
    // counter hasn't started yet or is over. The last two numbers printed are the mismatches in
    // each channel. `want` is built from the first file's own length, so a wrong split shows up
    // there too.
    const char* script = R"(import sys, wave, numpy
first, following, window = sys.argv[1], sys.argv[2], int(sys.argv[3])
def frames(path, at, n):
    w = wave.open(path)
    w.setpos(at)
    return w.getnframes(), numpy.frombuffer(w.readframes(n), "<i4").reshape(-1, 2)
n1, tail = frames(first, wave.open(first).getnframes() - window - 1, window + 1)
n2, head = frames(following, 0, window + 1)
got = numpy.concatenate([tail, head])
want = numpy.arange(n1 - window - 1, n1 + window + 1)
want[0] = want[-1] = 0
print(n1, n2, wave.open(first).getnchannels(), wave.open(following).getframerate(),
      int((got[:, 0] != want).sum()), int((got[:, 1] != -want).sum()))
)";
    // The frame on either side of the counter is silence in both files.
    QCOMPARE(run(python, {"-c", script, first, next, QString::number(window)}),
        QStringLiteral("%1 %2 2 %3 0 0").arg(split).arg(frames - split).arg(rate));
    QCOMPARE(run("soxi", {"-s", next}), QString::number(frames - split));
    QVERIFY(QFile::remove(first));
}

// Two kinds of failure with a status each: 4 when the files or the folder are the trouble, 1 when
// the command line itself is wrong.
void TestVantorctlWav::mergeFailures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    const QStringList base {
        "merge", "--channels", "1", "--from", "2017-02-13T10:00:00", "--to", "2017-02-13T11:00:00", "--length", "5"};
    QTest::newRow("no files match") << base + QStringList {"--out", "OUT", "none.wav"} << 4
                                    << "vantorctl: merge: No files were found that matched the merge criteria.";
    QTest::newRow("missing folder") << base + QStringList {"--out", "OUT/nowhere", "x.wav"} << 4
                                    << "does not exist or is not writable";
    QTest::newRow("bad time") << QStringList {"merge", "--out", "OUT", "--channels", "1", "--from", "yesterday", "--to",
                                     "2017-02-13T11:00:00", "--length", "5", "x.wav"}
                              << 1 << "vantorctl: merge: bad --from time \"yesterday\"";
    QTest::newRow("bad serial") << QStringList {"merge", "--out", "OUT", "--channels", "1,x", "--from",
                                       "2017-02-13T10:00:00", "--to", "2017-02-13T11:00:00", "--length", "5", "x.wav"}
                                << 1 << "bad serial number \"x\" in --channels";
    QTest::newRow("missing option") << QStringList {"merge", "--out", "OUT", "x.wav"} << 1
                                    << "--out, --channels, --from, --to and --length are all needed";
}

void TestVantorctlWav::mergeFailures()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    // The folder isn't known while the table is built, so the rows carry OUT as a placeholder. The
    // match is case-sensitive and leaves the option --out alone.
    args.replaceInStrings("OUT", m_dir->path());
    const Result r = runClient(args);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
}

// With another rate the merge goes through without that file and reports 1 of 1. With a file given
// twice it stops before writing anything, so "Starting Merge." stays the last line of the output.
void TestVantorctlWav::mergeLeavesOut_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("stdoutEnd");
    QTest::newRow("another rate") << "rate"
                                  << "Merge complete: 1 of 1 files written to OUT";
    QTest::newRow("given twice") << "twice"
                                 << "Starting Merge.";
}

void TestVantorctlWav::mergeLeavesOut()
{
    // Something the user named was not merged: the run says which and why,
    // and its status is not success.
    QFETCH(QString, kind);
    QFETCH(QString, stdoutEnd);
    const QString a = fixture(1234, "2017-02-13T10:00:00", 60);
    QString b = m_dir->filePath("REC1235_20170213_100000.wav");
    QString line;
    if (kind == "rate") {
        // 120000 frames at 2000 Hz also last 60 s. The rate is thus the one thing in the format
        // that differs from the first file, and the overlap in time is complete.
        QVERIFY(recorderWav(b, {"--serial", "1235", "--rate", "2000", "--frames", "120000"}));
        line = "Format 2000 Hz, 16 bit, 1 channel, code 1 doesn't match the slot's first file (1000 Hz, 16 bit, 1 "
               "channel, code 1). " +
            b;
    } else {
        b = a;
        line = "File given twice, no merge plan built. " + a;
    }
    const QString out = m_dir->filePath("out");
    const Result r = runMerge(out, "1234,1235", "2017-02-13T10:30:00", 1, {a, b});
    // 4 in both cases, even though one of them did write a merged file: a script must be able to
    // tell that not all of its inputs were used.
    QCOMPARE(r.code, 4);
    QVERIFY2(r.out.trimmed().endsWith(QString(stdoutEnd).replace("OUT", out)), qPrintable(r.out));
    QVERIFY2(r.err.startsWith("vantorctl: merge: Error building merge plan: " + line + "\n"), qPrintable(r.err));
    if (kind == "rate")
        QVERIFY2(
            r.err.contains("vantorctl: merge: 1 input file left out; see " + out + "/MERGELOG_"), qPrintable(r.err));
    else
        QVERIFY2(r.err.contains("vantorctl: merge: nothing was merged; see " + out + "/MERGELOG_"), qPrintable(r.err));
}

void TestVantorctlWav::mergeByTrueTime_data()
{
    // Each input "SERIAL:WRITER:SECOND:FRAMES[:BYTES]": made by sox or by
    // Python's wave (recorder INFO added after the samples) or laid out as
    // a recorder does, starting at that second after 10:00:00, BYTES of its
    // samples left on disk. 1000 Hz, 16 bit, one-minute slots.
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QString>("channels");
    QTest::addColumn<QList<int>>("slotFrames");
    QTest::addColumn<QString>("cut"); // the input named cut short, if any
    // The longest input ends at 60.3 s, so the second slot holds just 300 frames. A merged file
    // ends with its last sample and isn't filled up to the minute.
    QTest::newRow("unequal lengths and starts")
        << QStringList {"1001:sox:0:60300", "1002:wave:7:20000"} << "1001,1002" << QList<int> {60000, 300} << "";
    // Channel 1 has samples from 0 to 10 s and from 30 to 40 s, and channel 2 from 5 to 45 s. The
    // file runs to 45000 frames, with silence wherever a channel has nothing.
    QTest::newRow("a gap, two files of one channel")
        << QStringList {"1001:sox:0:10000", "1001:wave:30:10000", "1002:wave:5:40000"} << "1001,1002"
        << QList<int> {45000} << "";
    QTest::newRow("a channel without a file")
        << QStringList {"1001:wave:0:30000", "1003:sox:2:30000"} << "1001,1002,1003" << QList<int> {32000} << "";
    // The header declares 60000 frames but 40000 bytes are left, which is 20000 frames. The other
    // input still gives the slot its full length.
    QTest::newRow("truncated on disk") << QStringList {"1001:recorder:0:60000:40000", "1002:sox:0:60000"} << "1001,1002"
                                       << QList<int> {60000} << "1001";
}

// vantorctl merge of recordings that other programs wrote, as sox lines
// them up when each is delayed to its time.
void TestVantorctlWav::mergeByTrueTime()
{
    QFETCH(QStringList, inputs);
    QFETCH(QString, channels);
    QFETCH(QList<int>, slotFrames);
    QFETCH(QString, cut);
    const QString in = m_dir->filePath("in");
    const QString out = m_dir->filePath("out");
    QVERIFY(QDir().mkpath(in) && QDir().mkpath(out));
    struct Piece
    {
        // `at` counts frames from 10:00:00. At 1000 Hz that is the starting second times 1000, so
        // it can be added to and subtracted from `frames` directly.
        QString path;
        int at;
        int frames;
    };
    QMap<int, QList<Piece>> tracks;
    QStringList files;
    QString cutPath;
    for (const QString& spec : inputs) {
        const QStringList f = spec.split(':');
        const int serial = f[0].toInt();
        const int second = f[2].toInt();
        const QString path =
            in + QString("/REC%1_20170213_1000%2.wav").arg(serial, 4, 10, QChar('0')).arg(second, 2, 10, QChar('0'));
        QVERIFY(recorderWav(path,
            {"--writer", f[1], "--serial", QString::number(serial), "--frames", f[3], "--created",
                QString("2017-02-13T10:00:%1+00").arg(second, 2, 10, QChar('0'))}));
        if (f.size() > 4) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const qint64 samplesAt = file.read(4096).indexOf("data") + 8;
            file.close();
            // Only the tail is cut off and the header still declares the full length, as when a
            // recording was interrupted or a copy broke off.
            QVERIFY(QFile::resize(path, samplesAt + f[4].toLongLong()));
            cutPath = path;
        }
        tracks[serial] << Piece {path, second * 1000, f[3].toInt()};
        files << path;
    }
    // One track per channel for sox: a channel's files joined with its gaps
    // as silence, a second of silence for a channel without any.
    QStringList refInputs;
    QList<int> delays;
    // Follows the order of --channels, not that of the inputs, because this order decides the
    // position of each channel in the merged frames.
    for (const QString& s : channels.split(',')) {
        const QList<Piece> pieces = tracks.value(s.toInt());
        if (pieces.isEmpty()) {
            const QString silent = m_dir->filePath("silent.wav");
            QVERIFY(soxSilence(silent, 1000, 16));
            refInputs << silent;
            delays << 0;
        } else if (pieces.size() == 1) {
            refInputs << pieces[0].path;
            delays << pieces[0].at;
        } else {
            const QString track = m_dir->filePath("track" + s + ".wav");
            // The silence between the end of the first piece and the start of the second: 30000 -
            // 0 - 10000 = 20000 frames for the row with a gap. This branch joins two pieces, and a
            // row with three files for one channel would need more.
            const int gap = pieces[1].at - pieces[0].at - pieces[0].frames;
            // The inner sox pads the first piece at its end and pipes it to the outer one, which
            // appends the second. -D turns dithering off, since added noise would break the
            // comparison byte by byte.
            run("sox",
                {"-D", QString("|sox %1 -p pad 0 %2s").arg(pieces[0].path).arg(gap), pieces[1].path, "-b", "16",
                    track});
            refInputs << track;
            delays << pieces[0].at;
        }
    }
    const Result r = runMerge(out, channels, "2017-02-13T10:10:00", 1, files);
    const int n = channels.count(',') + 1;
    const QByteArray reference = soxAligned(refInputs, delays, 16);
    int total = 0;
    for (int f : slotFrames)
        total += f;
    // Checks the reference itself before it is used: frames of all slots, times channels, times
    // two bytes. If sox's result had another length, the slices taken below would be meaningless.
    QCOMPARE(reference.size(), total * n * 2);
    int done = 0;
    for (int i = 0; i < slotFrames.size(); ++i) {
        const QString merged = out + QString("/MERGED_20170213_10%1").arg(i, 2, 10, QChar('0')) + "00.wav";
        QCOMPARE(soxi("-s", merged), QString::number(slotFrames[i]));
        QCOMPARE(soxi("-c", merged), QString::number(n));
        // Python's wave opens it alike.
        QCOMPARE(run("python3",
                     {"-c", "import sys, wave; w = wave.open(sys.argv[1]); print(w.getnframes(), w.getnchannels())",
                         merged}),
            QString("%1 %2").arg(slotFrames[i]).arg(n));
        // The reference is one run of frames across all slots, while the merge writes a file for
        // each. `done` is the number of frames already compared, so a sample lost or moved at a
        // slot's boundary shows up in the next file. In the first row the second slice starts at
        // 60000 * 2 * 2 = 240000 bytes.
        QVERIFY(soxSigned(merged, 16) == reference.mid(done * n * 2, slotFrames[i] * n * 2));
        done += slotFrames[i];
    }
    // No file beyond the expected slots, although --to reaches ten minutes: slots without any
    // input produce nothing.
    QCOMPARE(QDir(out).entryList({"*.wav"}).size(), slotFrames.size());
    if (cut.isEmpty()) {
        QCOMPARE(r.code, 0);
        QCOMPARE(r.err, QString());
    } else {
        // The cut recording was merged as far as it goes, and its samples were compared above, but
        // the status tells that the result isn't complete. The file is named twice, in a warning
        // of its own and in the closing summary.
        QCOMPARE(r.code, 4);
        QVERIFY2(
            r.err.contains("vantorctl: merge: Warning: " + cutPath +
                " is cut short: its header declares 60000 samples, the file holds 20000; merged as far as it goes.\n"),
            qPrintable(r.err));
        QVERIFY2(
            r.err.endsWith("vantorctl: merge: 1 input file cut short, merged as far as it goes: " + cutPath + "\n"),
            qPrintable(r.err));
    }
}

void TestVantorctlWav::logUntilCtrlC()
{
    // The real port is free: the test has a network namespace of its own.
    FakeStreamRecorder rec(QHostAddress("127.0.0.1"), 51678);
    QVERIFY(rec.server.isListening());
    // Three seconds, each with its own header whose sequence number continues the last: 0, 2000,
    // 4000. With --length 2 they make a full file of 4000 samples and a second one that has just
    // begun.
    for (uint32_t s = 0; s < 3; ++s)
        rec.greeting += header(t0 + s, uint64_t(s) * 2000, 2000) + second(uint64_t(s) * 2000, 2000);
    QProcess p;
    p.start(client(), {"log", "127.0.0.1", "--out", m_dir->path(), "--length", "2", "--prefix", "CTL"});
    QString out;
    // The output is gathered as it comes, because the test has to act while the client is still
    // running. The wait below keeps the event loop turning, which serves both this slot and the
    // fake recorder.
    connect(&p, &QProcess::readyReadStandardOutput, [&] { out += QString::fromLocal8Bit(p.readAllStandardOutput()); });
    // This line appears once the third second has been written to the second file. Interrupting
    // earlier would leave the number of samples checked below to chance.
    QTRY_VERIFY_WITH_TIMEOUT(out.contains("Current File: CTL_20170213_153322.wav Length: 00:00:01/00:00:02"), 20000);
    // Ctrl-C: the file being written is closed with its sizes in place.
    ::kill(pid_t(p.processId()), SIGINT);
    QVERIFY(p.waitForFinished(10000));
    // Picks up what arrived after the last readyRead, or the closing line could be missing.
    out += QString::fromLocal8Bit(p.readAllStandardOutput());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    // Ctrl-C is the regular way to end a log, so it gives status 0 and a last line naming the
    // file, not an exit by signal.
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(out.startsWith("Stream started, waiting for data...\n"));
    QVERIFY(out.endsWith("Last file: CTL_20170213_153322.wav (00:00:01) in " + m_dir->path() + "\n"));
    QCOMPARE(soxi("-s", m_dir->filePath("CTL_20170213_153320.wav")), QString("4000"));
    QCOMPARE(soxi("-s", m_dir->filePath("CTL_20170213_153322.wav")), QString("2000"));
    QCOMPARE(soxi("-r", m_dir->filePath("CTL_20170213_153322.wav")), QString("2000"));
    QCOMPARE(QString::fromLocal8Bit(p.readAllStandardError()), QString());
}

// Here the recorder ends the stream with a notification after one second of samples. The client
// reports that with status 3, while an interrupt by the user gives 0, and what was received until
// then must be a complete file of 1000 samples. No --prefix is given, so the name begins with WAV.
void TestVantorctlWav::logEndedByRecorder()
{
    // The real port is free: the test has a network namespace of its own.
    FakeStreamRecorder rec(QHostAddress("127.0.0.1"), 51678);
    const uint8_t stopped[4] = {0, 0, 0, 3};
    rec.greeting = header(t0, 0, 1000) + second(0, 1000) +
        asArray(NevStreamFrame::build(NevStreamFrame::CODE_NOTIFY, std::vector<uint8_t>(stopped, stopped + 4)));
    const Result r = runClient({"log", "127.0.0.1", "--out", m_dir->path()});
    QCOMPARE(r.code, 3);
    QVERIFY2(r.out.contains("Stream is stopped.\n"), qPrintable(r.out));
    QCOMPARE(soxi("-s", m_dir->filePath("WAV_20170213_153320.wav")), QString("1000"));
}

// Status 2 stands for a recorder that can't be reached, 4 for a missing folder and 1 for a wrong
// command line. The first row depends on nothing listening at the port, so this test must not
// create a FakeStreamRecorder.
void TestVantorctlWav::logFailures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("nobody listening, --once") << QStringList {"log", "127.0.0.1", "--out", "OUT", "--once"} << 2
                                              << "vantorctl: log: 127.0.0.1: Connection refused";
    QTest::newRow("missing folder") << QStringList {"log", "127.0.0.1", "--out", "OUT/none"} << 4
                                    << "the output folder OUT/none does not exist";
    QTest::newRow("no address") << QStringList {"log", "--out", "OUT"} << 1 << "vantorctl: log: no ADDRESS";
    QTest::newRow("host name") << QStringList {"log", "recorder.local", "--out", "OUT"} << 1
                               << "not an IPv4 address: recorder.local";
    QTest::newRow("bad length") << QStringList {"log", "127.0.0.1", "--out", "OUT", "--length", "0"} << 1
                                << "--length takes a positive number of seconds";
    QTest::newRow("prefix with a folder") << QStringList {"log", "127.0.0.1", "--out", "OUT", "--prefix", "../x"} << 1
                                          << "--prefix may not contain \"/\"";
}

void TestVantorctlWav::logFailures()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    args.replaceInStrings("OUT", m_dir->path());
    // The message has to be filled in as well, since the row with a missing folder expects the
    // path in its text.
    message.replace("OUT", m_dir->path());
    const Result r = runClient(args);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
}

void TestVantorctlWav::logRefusesFormat_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QString>("message");
    // The samples are built for 1000 Hz although the header says 0: second() at 0 Hz would return
    // nothing, and the client would have no data to deal with. In the next row the header's rate
    // would ask for more than 8 GB of samples.
    QTest::newRow("0 Hz") << header(t0, 0, 0) + second(0, 1000)
                          << "The recorder streams a sample rate of 0 Hz (the recorders offer 1 to 512000), which no "
                             "WAV file can hold; nothing was written.";
    QTest::newRow("4294967295 Hz") << header(t0, 0, 4294967295u) + second(0, 1000)
                                   << "a sample rate of 4294967295 Hz (the recorders offer 1 to 512000)";
    QTest::newRow("8-bit") << header(t0, 0, 1000, 0x81) + second(0, 1000)
                           << "The recorder streams 8-bit samples (the recorders send 16, 24 or 32 bits)";
    QTest::newRow("format byte 0x7F") << header(t0, 0, 1000, 0x7F) + second(0, 1000)
                                      << "The recorder streams 248-bit samples (the recorders send 16, 24 or 32 "
                                         "bits), which no WAV file can hold; nothing was written.";
    // A new format at every header: a file a second, and soon no names.
    QByteArray flapping;
    // The headers alternate between 1000 and 2000 Hz, so each one after the first is a change. The
    // fifth change comes with s = 5, an odd number and hence 2000 Hz, which is what the message
    // quotes. The stream goes on to 12 headers, so the client has to stop by itself before the
    // end.
    for (uint32_t s = 0; s < 12; ++s) {
        const uint32_t rate = s % 2 ? 2000 : 1000;
        flapping += header(t0 + s, 0, rate) + second(0, rate);
    }
    QTest::newRow("flapping") << flapping
                              << "The recorder changed its sample format at 5 of its last 10 headers (now 2000 Hz, "
                                 "16 bit, gain 0, little-endian): its files would be a second each.";
}

// A stream no WAV file can hold is refused with the reason, status 3 (the
// recorder's stream refused), not written as a file no reader opens.
void TestVantorctlWav::logRefusesFormat()
{
    QFETCH(QByteArray, stream);
    QFETCH(QString, message);
    // The real port is free: the test has a network namespace of its own.
    FakeStreamRecorder rec(QHostAddress("127.0.0.1"), 51678);
    QVERIFY(rec.server.isListening());
    rec.greeting = stream;
    const Result r = runClient({"log", "127.0.0.1", "--out", m_dir->path()});
    QCOMPARE(r.code, 3);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // The reason given must be the format. A message about a full disk would send the user looking
    // in the wrong place.
    QVERIFY2(!r.err.contains("space on the disk"), qPrintable(r.err));
    const QStringList files = QDir(m_dir->path()).entryList({"*.wav"}, QDir::Files);
    // The changes are noticed only while the stream runs, so some files exist by then: at most
    // five, one for each header before the sixth, at which the client gives up. In the other rows
    // the first header is enough for a refusal, and no file may be left behind.
    if (QTest::currentDataTag() == QLatin1String("flapping"))
        QVERIFY2(files.size() <= 5, qPrintable(files.join(' ')));
    else
        QCOMPARE(files, QStringList());
}

// Runs the tests with a QCoreApplication, which gives the event loop that the processes and
// sockets here need but asks for no display. The moc include below it is needed because the
// Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestVantorctlWav)
#include "tst_vantorctlwav.moc"
