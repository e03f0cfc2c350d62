// SPDX-License-Identifier: MIT
#include "diagnosticscapture.h"
#include "fakestreamrecorder.h"
#include "nevstreamchunkwriter.h"
#include "nevstreamcontroller.h"
#include "nevstreamframe.h"
#include "pelwavlogger.h"
#include "plantedname.h"
#include "smalltmpfs.h"
#include "wavtestutil.h"

#include <QDateTime>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <sys/stat.h>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// Tests a WAV logger from the stream to the finished files. Stream builds the recorder's frames
// and keeps each sample byte it made; Rig sends them from a fake recorder through a controller,
// whose signals feed the logger, and notes what the logger reports. A streaming test starts the
// rig, sends, and waits until the frames made have been seen. It then usually stops the logger,
// which closes the last file, before it examines files with the sox and sndfile tools. Header
// times count from t0, so file names are known beforehand.
const QString advice = "\nPlease ensure that there is space on the disk and that you have permission to write to the "
                       "destination directory.";
const uint32_t t0 = 1487000000; // 2017-02-13 15:33:20 UTC

QByteArray asArray(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), int(v.size()));
}

// What a recorder streams: one event header per second, then that
// second's samples in chunks as large as a chunk may be.
struct Stream
{
    int channels = 1;
    int bits = 24;
    uint32_t rate = 8000;
    bool array = false;
    // False leaves the wav setup chunk out of each header, which gives the logger no format to
    // open a file with.
    bool withSetup = true;
    // Sent in the wav setup; a value that differs from the header before counts as a setup change.
    uint16_t gain = 0;
    QByteArray samples; // every sample byte sent, in order

    // One sample of every channel: two channels of 16 bits give 4 bytes.
    int bytesPerFrame() const { return channels * bits / 8; }

    // Builds the event header that comes before one second of samples. seq is the number of the
    // first frame after it; the logger finds gaps by it and writes it as "Seq # =" into a new
    // file. Nothing in the Stream changes here.
    QByteArray header(uint32_t time, uint64_t seq) const
    {
        const uint8_t fw[3] = {2, 1, 0};
        std::vector<uint8_t> p;
        NevStreamChunkWriter::eventKeyV0(p, time, seq);
        if (array)
            NevStreamChunkWriter::deviceInfoV1(p, 8, fw, 77, 0, 0xFF);
        for (int ch = 1; ch <= channels; ++ch) {
            // Serial numbers and temperatures differ by channel, so that mixed-up channels show in
            // the file's texts: channel 1 is 1234 with 215, expected as 21.5, and channel 2 is
            // 1235 with 214, expected as 21.4.
            NevStreamChunkWriter::deviceInfoV0(p, 5, fw, uint16_t(1233 + ch), -1805);
            NevStreamChunkWriter::streamStatus(p, int16_t(215 - ch + 1), 455, 90, 1, 0, uint8_t(ch));
        }
        // The byte count goes in with the top bit set: 24 bits give 0x83. second() sends the same
        // value with its data.
        if (withSetup)
            NevStreamChunkWriter::wavSetup(p, rate, gain, uint8_t(0x80 | (bits / 8)), 1);
        // The 3000000 here is what the ICMT text is expected to show as Vpk=3.000000.
        NevStreamChunkWriter::amplScaling(p, 1, 0, uint8_t(bits / 8), 8388607, -8388608, 3000000, -3000000);
        return asArray(NevStreamFrame::build(NevStreamFrame::CODE_EVENT_HEADER, p));
    }

    // One second of samples from frame `first` on, as data frames.
    QByteArray second(uint64_t first)
    {
        QByteArray out;
        // Whole frames only, in at most 1428 bytes: 476 frames of mono 24-bit, 357 of stereo
        // 16-bit, 89 of four channels at 32 bits.
        const int perChunk = int(1428 / bytesPerFrame());
        for (uint32_t done = 0; done < rate;) {
            // The last chunk takes what is left: 1000 mono 24-bit frames go out as 476, 476 and
            // 48.
            const int n = int(std::min<uint32_t>(uint32_t(perChunk), rate - done));
            std::vector<uint8_t> s(size_t(n * bytesPerFrame()));
            // A byte's value follows from its place in the whole stream, not in its chunk: place 0
            // gives 3, place 1 gives 10, and the pattern repeats after 256 bytes. A lost full
            // chunk of 1428 bytes shifts it by 148, so the comparison of contents fails as well as
            // that of sizes.
            for (size_t i = 0; i < s.size(); ++i)
                s[i] = uint8_t((samples.size() + int(i)) * 7 + 3);
            // Each call goes on where the last one ended, whatever first says. Calls must
            // therefore be made in the order in which their bytes are sent, or samples no longer
            // matches the stream.
            samples.append(reinterpret_cast<const char*>(s.data()), int(s.size()));
            std::vector<uint8_t> p;
            // Data frames carry t0 in every second; only the frame number moves on.
            NevStreamChunkWriter::eventKeyV0(p, t0, first + done);
            NevStreamChunkWriter::streamData(
                p, uint32_t(first + done), uint8_t(channels), uint8_t(0x80 | (bits / 8)), uint16_t(n), s.data());
            out += asArray(NevStreamFrame::build(NevStreamFrame::CODE_DATA, p));
            done += uint32_t(n);
            ++frames;
        }
        return out;
    }

    // `seconds` seconds of the stream from its start: each second's header,
    // then its samples.
    QByteArray run(uint32_t seconds)
    {
        QByteArray bytes;
        // Numbers run on without a gap: at 8000 frames a second, the third header has t0 + 2 and
        // 16000. header() leaves samples alone, so the two calls of one step may run in either
        // order.
        for (uint32_t sec = 0; sec < seconds; ++sec)
            bytes += header(t0 + sec, uint64_t(sec) * rate) + second(uint64_t(sec) * rate);
        return bytes;
    }

    int frames = 0; // data frames made
};

// A controller streaming from a fake recorder into a logger, and what the
// logger said.
struct Rig
{
    // Declared before controller, which is built from its port(): members are initialised in the
    // order of declaration.
    FakeStreamRecorder recorder;
    NevStreamController controller;
    std::unique_ptr<PelWavLogger> logger;
    // Failures, stops and continuations share one list, so that a test can compare their order as
    // well as their number.
    QStringList events;
    QStringList status;
    int dataSeen = 0;
    int headersSeen = 0;

    Rig(int maxLength, const QString& dir, const QString& prefix)
        : controller(recorder.port())
        , logger(new PelWavLogger(maxLength, dir, prefix))
    {
        controller.setIpAddr("127.0.0.1");
        QObject::connect(
            &controller, &NevStreamController::eventHeader, logger.get(), &PelWavLogger::handleWavEventHdr);
        QObject::connect(&controller, &NevStreamController::streamData, logger.get(), &PelWavLogger::handleWavData);
        // Connected after the logger's own slot. Direct connections run in the order they were
        // made, so once dataSeen reaches a count, the logger has handled that frame too. The same
        // holds for headersSeen.
        QObject::connect(&controller, &NevStreamController::streamData, [this] { ++dataSeen; });
        QObject::connect(&controller, &NevStreamController::eventHeader, [this] { ++headersSeen; });
        QObject::connect(logger.get(), &PelWavLogger::loggingStatusMsg, [this](const QString& s) { status << s; });
        QObject::connect(
            logger.get(), &PelWavLogger::loggingFailed, [this](const QString& s) { events << "failed: " + s; });
        QObject::connect(logger.get(), &PelWavLogger::loggingStopped, [this] { events << "stopped"; });
        QObject::connect(logger.get(), &PelWavLogger::fileContinued,
            [this](const QString& from, const QString& to) { events << from + " -> " + to; });
    }

    bool start()
    {
        controller.startStream();
        // Keeps the event loop running while it waits, which the connection needs to come about.
        return QTest::qWaitFor([this] { return recorder.last() != nullptr; }, 5000);
    }
};

} // namespace

class TestPelWavLogger : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void filesOfBoundedLength_data();
    void filesOfBoundedLength();
    void arrayMasterHeadsTheDeviceList();
    void gapOrSetupChangeStartsNewFile_data();
    void gapOrSetupChangeStartsNewFile();
    void restartAfterStopKeepsEverySample_data();
    void restartAfterStopKeepsEverySample();
    void plantedNameIsNeverWrittenThrough_data();
    void plantedNameIsNeverWrittenThrough();
    void headerWithoutWavSetup();
    void outputNotWritable_data();
    void outputNotWritable();
    void failedCloseIsReported();
    void defaults();
    void lengthText_data();
    void lengthText();
    void fullFileGoesOnWithoutLoss();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs before each test function and each of its data rows, so that a test starts with an empty
// folder and can compare the complete list of files.
void TestPelWavLogger::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestPelWavLogger::filesOfBoundedLength_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("rate");
    QTest::newRow("mono 24-bit") << 1 << 24 << 8000;
    QTest::newRow("stereo 16-bit") << 2 << 16 << 4000;
    QTest::newRow("four channels 32-bit") << 4 << 32 << 2000;
}

void TestPelWavLogger::filesOfBoundedLength()
{
    QFETCH(int, channels);
    QFETCH(int, bits);
    QFETCH(int, rate);
    DiagnosticsCapture quiet;
    // Two seconds a file at most; the five seconds sent below need three files.
    Rig rig(2, m_dir->path(), "TST");
    QVERIFY(rig.start());
    Stream s;
    s.channels = channels;
    s.bits = bits;
    s.rate = uint32_t(rate);
    rig.recorder.send(s.run(5));
    QTRY_COMPARE_WITH_TIMEOUT(rig.dataSeen, s.frames, 20000);
    // The third file is still open here. Closing it brings the single "stopped" expected below;
    // the two rollovers before it report nothing.
    rig.logger->stopLogging();

    // Rollover at two seconds; each file is named after its first header.
    const QStringList names {"TST_20170213_153320.wav", "TST_20170213_153322.wav", "TST_20170213_153324.wav"};
    QCOMPARE(QDir(m_dir->path()).entryList({"*.wav"}), names);
    QCOMPARE(rig.events, QStringList("stopped"));
    QByteArray all;
    for (int i = 0; i < names.size(); ++i) {
        const QString path = m_dir->filePath(names[i]);
        // Five seconds split into 2, 2 and 1: at 8000 frames a second, 16000, 16000 and 8000
        // frames.
        const int frames = i < 2 ? 2 * rate : rate;
        QCOMPARE(run("soxi", {"-c", path}), QString::number(channels));
        QCOMPARE(run("soxi", {"-r", path}), QString::number(rate));
        QCOMPARE(run("soxi", {"-b", path}), QString::number(bits));
        QCOMPARE(run("soxi", {"-s", path}), QString::number(frames));
        const QString info = run("sndfile-info", {path});
        QVERIFY2(
            info.contains(QRegularExpression("Frames\\s*:\\s*" + QString::number(frames) + "\\b")), qPrintable(info));
        QVERIFY(info.contains(QRegularExpression("Channels\\s*:\\s*" + QString::number(channels) + "\\b")));
        QByteArray raw;
        // Raw output has no header, so the three files joined must equal the samples sent, with
        // nothing lost or doubled at a rollover.
        run("sox", {path, "-t", "raw", "-"}, &raw);
        all += raw;
    }
    // Byte for byte what the recorder sent.
    QCOMPARE(all.size(), s.samples.size());
    QVERIFY(all == s.samples);

    const QString first = m_dir->filePath(names[0]);
    // Without an array master the list starts with a space and the first serial number. One
    // channel gives " #1234,Hydrel HF #1234", which is 22 characters, and 22 % 4 = 2 spaces in
    // front make it 24.
    QString list = " #1234";
    QString sens, hum, temp;
    for (int ch = 1; ch <= channels; ++ch) {
        list += ",Hydrel HF #" + QString::number(1233 + ch);
        // Sent as -1805 tenths; the text is expected to drop the fraction, while humidity and
        // temperature keep theirs.
        sens += ",-180";
        hum += ",45.5";
        temp += "," + QString::number((215 - ch + 1) / 10.0, 'f', 1);
    }
    // Right-aligned in a field of n + n % 4 characters.
    QCOMPARE(infoText(first, "IART"), QByteArray(list.size() % 4, ' ') + list.toLatin1());
    QCOMPARE(infoText(first, "ICMT").trimmed(),
        ("Vpk=3.000000;V re 1uPa=" + sens + ";%RH=" + hum + ";deg C=" + temp + ";Seq # =0").toLatin1());
    QCOMPARE(infoText(first, "ISFT"), QByteArray("PelWavLoggerV0  "));
    // The second file begins two seconds into the stream, at 8000 frames a second with frame
    // 16000.
    QVERIFY(infoText(m_dir->filePath(names[1]), "ICMT").endsWith(";Seq # =" + QByteArray::number(2 * rate)));

    // One message for each data frame. The length is in whole seconds of the current file: 0 at
    // its first chunk, and 1 when the last chunk completes the fifth second.
    QCOMPARE(rig.status.size(), s.frames);
    QCOMPARE(rig.status.first(), QString("Current File: TST_20170213_153320.wav Length: 00:00:00/00:00:02"));
    QCOMPARE(rig.status.last(), QString("Current File: TST_20170213_153324.wav Length: 00:00:01/00:00:02"));
}

void TestPelWavLogger::arrayMasterHeadsTheDeviceList()
{
    DiagnosticsCapture quiet;
    Rig rig(60, m_dir->path(), "ARR");
    QVERIFY(rig.start());
    Stream s;
    s.channels = 2;
    s.bits = 16;
    s.rate = 1000;
    s.array = true;
    rig.recorder.send(s.header(t0, 0) + s.second(0));
    QTRY_COMPARE_WITH_TIMEOUT(rig.dataSeen, s.frames, 10000);
    rig.logger->stopLogging();
    // With a master in the header, its name and number stand where the other tests' list has only
    // " #1234". The padding is trimmed off, as only the order matters here.
    QCOMPARE(infoText(m_dir->filePath("ARR_20170213_153320.wav"), "IART").trimmed(),
        QByteArray("HCI #77,Hydrel HF #1234,Hydrel HF #1235"));
}

void TestPelWavLogger::gapOrSetupChangeStartsNewFile_data()
{
    // Number of the first frame in the second second. The first second holds frames 0 to 999, so
    // 1000 follows on, while 3000 leaves 2000 frames missing.
    QTest::addColumn<int>("seqStep");
    QTest::addColumn<int>("gain");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("line");
    QTest::newRow("continuous") << 1000 << 0 << QStringList {"G_20170213_153320.wav"} << "";
    // The header that shows the gap closes the file; the next one opens.
    QTest::newRow("samples missed") << 3000 << 0 << QStringList {"G_20170213_153320.wav", "G_20170213_153322.wav"}
                                    << "------------------ Data miss! ------------------";
    QTest::newRow("gain changed") << 1000 << 7 << QStringList {"G_20170213_153320.wav", "G_20170213_153322.wav"}
                                  << "------------------ Setup change! ------------------";
}

void TestPelWavLogger::gapOrSetupChangeStartsNewFile()
{
    QFETCH(int, seqStep);
    QFETCH(int, gain);
    QFETCH(QStringList, files);
    QFETCH(QString, line);
    DiagnosticsCapture out;
    Rig rig(60, m_dir->path(), "G");
    QVERIFY(rig.start());
    Stream s;
    s.rate = 1000;
    QByteArray bytes = s.header(t0, 0) + s.second(0);
    // Set after the first second was built, so the change shows in the second header; the third
    // repeats the new value and is no further change.
    s.gain = uint16_t(gain);
    bytes += s.header(t0 + 1, uint64_t(seqStep)) + s.second(uint64_t(seqStep));
    // Follows the second before it without a gap, so this header finds nothing wrong and can open
    // the new file. That is why the second name ends in 22 and no file is named after 21.
    bytes += s.header(t0 + 2, uint64_t(seqStep) + 1000) + s.second(uint64_t(seqStep) + 1000);
    rig.recorder.send(bytes);
    // Counts what the controller delivers, so it is reached even where the logger writes a second
    // to no file.
    QTRY_COMPARE_WITH_TIMEOUT(rig.dataSeen, s.frames, 10000);
    rig.logger->stopLogging();
    QCOMPARE(QDir(m_dir->path()).entryList({"*.wav"}), files);
    if (!line.isEmpty())
        QVERIFY(out.text().contains(line + "\n"));
    // What the first file holds depends on the second that broke it off.
    const int firstFrames = files.size() == 1 ? 3000 : 1000;
    QCOMPARE(run("soxi", {"-s", m_dir->filePath(files[0])}), QString::number(firstFrames));
}

void TestPelWavLogger::restartAfterStopKeepsEverySample_data()
{
    QTest::addColumn<int>("later");
    QTest::addColumn<QString>("second");
    // Five seconds later the name is free, so the new file gets it without a number.
    QTest::newRow("seconds later") << 5 << "R_20170213_153325.wav";
    // The new stream begins in the second the first file was named after.
    QTest::newRow("in the same second") << 0 << "R_20170213_153320_2.wav";
}

void TestPelWavLogger::restartAfterStopKeepsEverySample()
{
    QFETCH(int, later);
    QFETCH(QString, second);
    // A client stops the logger when its stream drops and starts a new
    // stream, which counts its samples from 0 again.
    DiagnosticsCapture quiet;
    Rig rig(60, m_dir->path(), "R");
    QVERIFY(rig.start());
    Stream s;
    s.rate = 1000;
    // One second() per statement: the samples are numbered in call order.
    auto twoSeconds = [&s](uint32_t time) {
        QByteArray bytes = s.header(time, 0);
        bytes += s.second(0);
        bytes += s.header(time + 1, 1000);
        bytes += s.second(1000);
        return bytes;
    };
    // Both streams go through the same running controller. What sets the second apart for the
    // logger is the stop between them and the numbers that begin at 0 again.
    rig.recorder.send(twoSeconds(t0));
    QTRY_COMPARE_WITH_TIMEOUT(rig.dataSeen, s.frames, 10000);
    rig.logger->stopLogging();
    // A copy, because samples goes on growing with the second stream; what follows its size is the
    // second file's content.
    const QByteArray first = s.samples;
    rig.recorder.send(twoSeconds(t0 + uint32_t(later)));
    // Both counts run on from the first stream, so this waits for the second one's frames too.
    QTRY_COMPARE_WITH_TIMEOUT(rig.dataSeen, s.frames, 10000);
    rig.logger->stopLogging();

    const QStringList names {"R_20170213_153320.wav", second};
    QCOMPARE(QDir(m_dir->path()).entryList({"*.wav"}), names);
    QByteArray raw[2];
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(run("soxi", {"-s", m_dir->filePath(names[i])}), QString("2000"));
        run("sox", {m_dir->filePath(names[i]), "-t", "raw", "-"}, &raw[i]);
    }
    QVERIFY(raw[0] == first);
    QVERIFY(raw[1] == s.samples.mid(first.size()));
    QCOMPARE(rig.events, QStringList({"stopped", "stopped"}));
}

void TestPelWavLogger::plantedNameIsNeverWrittenThrough_data()
{
    QTest::addColumn<QString>("planted");
    QTest::newRow("link to a file") << "link to victim";
    QTest::newRow("link to a FIFO") << "link to fifo";
    QTest::newRow("dangling link") << "link to nowhere";
    QTest::newRow("FIFO") << "fifo";
}

void TestPelWavLogger::plantedNameIsNeverWrittenThrough()
{
    // Someone who can write to the folder plants the name the next file
    // will have. Nothing reaches what it points at: the file gets the
    // next free name.
    QFETCH(QString, planted);
    PlantedName name;
    QVERIFY(name.plant(planted, m_dir->filePath("R_20170213_153320.wav")));

    DiagnosticsCapture quiet;
    Rig rig(60, m_dir->path(), "R");
    QVERIFY(rig.start());
    Stream s;
    s.rate = 1000;
    QByteArray bytes = s.header(t0, 0);
    bytes += s.second(0);
    rig.recorder.send(bytes);
    QTRY_COMPARE_WITH_TIMEOUT(rig.dataSeen, s.frames, 10000);
    rig.logger->stopLogging();

    // FIFOs and dangling links appear in a listing only with QDir::System. The planted entry must
    // still be there under its name, beside the logger's own file.
    QCOMPARE(QDir(m_dir->path()).entryList({"*.wav"}, QDir::AllEntries | QDir::System),
        QStringList({"R_20170213_153320.wav", "R_20170213_153320_2.wav"}));
    QCOMPARE(run("soxi", {"-s", m_dir->filePath("R_20170213_153320_2.wav")}), QString("1000"));
    QVERIFY(name.untouched());
    QCOMPARE(rig.events, QStringList({"stopped"}));
}

void TestPelWavLogger::headerWithoutWavSetup()
{
    DiagnosticsCapture out;
    Rig rig(60, m_dir->path(), "FFT");
    QVERIFY(rig.start());
    Stream s;
    s.rate = 1000;
    s.withSetup = false;
    // The closing header has no samples after it; it is there to bring the warning a second time.
    rig.recorder.send(s.header(t0, 0) + s.second(0) + s.header(t0 + 1, 1000));
    QTRY_COMPARE_WITH_TIMEOUT(rig.dataSeen, s.frames, 10000);
    // Still waits, because the second header arrives after the last data frame and dataSeen says
    // nothing of it.
    QTRY_COMPARE(
        out.text().count(
            "WARNING: Event header contains no wav setup chunk. Wav Logger may be connected to the wrong stream."),
        2);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList());
    // Status goes out for data frames even with no file open; the name is then empty, which leaves
    // two spaces after the colon.
    QCOMPARE(rig.status.last(), QString("Current File:  Length: 00:00:00/00:01:00"));
}

void TestPelWavLogger::outputNotWritable_data()
{
    QTest::addColumn<bool>("readOnlyMount");
    QTest::newRow("missing folder") << false;
    QTest::newRow("read-only file system") << true;
}

void TestPelWavLogger::outputNotWritable()
{
    QFETCH(bool, readOnlyMount);
    std::unique_ptr<SmallTmpfs> fs;
    QString dir = m_dir->filePath("missing");
    if (readOnlyMount) {
        fs.reset(new SmallTmpfs(64));
        // Where such a mount cannot be made the row is skipped, since that says nothing about the
        // logger.
        if (!fs->ok() || !fs->makeReadOnly())
            QSKIP(qPrintable("no read-only file system: " + fs->error()));
        dir = fs->path();
    }
    DiagnosticsCapture quiet;
    Rig rig(60, dir, "WAV");
    QVERIFY(rig.start());
    Stream s;
    s.rate = 476; // one data frame per second
    rig.recorder.send(s.header(t0, 0) + s.second(0));
    QTRY_COMPARE_WITH_TIMEOUT(rig.dataSeen, 1, 10000);
    // The header fails on its format chunk; every later record fails again.
    QCOMPARE(rig.events,
        QStringList({"failed: Failed to write header data (fmt)." + advice, "stopped",
            "failed: Failed to write wav data." + advice, "stopped"}));
    // The name is made up from the header before writing fails, so the status shows it although no
    // file exists.
    QCOMPARE(rig.status, QStringList("Current File: WAV_20170213_153320.wav Length: 00:00:00/00:01:00"));
    QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList());
}

void TestPelWavLogger::failedCloseIsReported()
{
    DiagnosticsCapture quiet;
    Rig rig(60, m_dir->path(), "WAV");
    QVERIFY(rig.start());
    Stream s;
    s.rate = 1000;
    // The header after the samples is needed: it gets them written, so that only the finishing of
    // the file is left to fail.
    rig.recorder.send(s.header(t0, 0) + s.second(0) + s.header(t0 + 1, 1000));
    // The second header sends the samples to the file.
    QTRY_COMPARE_WITH_TIMEOUT(rig.headersSeen, 2, 10000);
    const int fd = descriptorOf(m_dir->filePath("WAV_20170213_153320.wav"));
    QVERIFY(fd >= 0);
    const int readOnly = open("/dev/null", O_RDONLY);
    // Puts a read-only /dev/null under the logger's own descriptor number. The number stays valid,
    // but each write through it fails from here on, so stopLogging() cannot complete the sizes in
    // the header.
    QVERIFY(dup2(readOnly, fd) == fd);
    // Closes only the spare descriptor; the copy made under fd stays open for the logger.
    close(readOnly);
    rig.logger->stopLogging();
    QCOMPARE(rig.events, QStringList({"failed: Failed to finish file. RIFF size may be invalid." + advice, "stopped"}));
}

void TestPelWavLogger::defaults()
{
    PelWavLogger logger;
    QCOMPARE(logger.maxLength(), 60);
    QCOMPARE(logger.outputDir(), QString("."));
    QCOMPARE(logger.filePrefix(), QString("WAV"));
    // The writer holds its own copy of these settings, so it is asked as well as the logger.
    QCOMPARE(logger.writer().maxLength(), 60);
    QCOMPARE(QString::fromStdString(logger.writer().path()), QString("."));
}

void TestPelWavLogger::lengthText_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "00:00:00";
    QTest::newRow("59") << 59 << "00:00:59";
    // One hour, two minutes and five seconds: 3600 + 120 + 5.
    QTest::newRow("3725") << 3725 << "01:02:05";
    // Hours are neither cut to two digits nor turned into days.
    QTest::newRow("360000") << 360000 << "100:00:00";
}

void TestPelWavLogger::lengthText()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(secondsToLenStr(seconds)), text);
}

// A file that reaches the size a WAV file's fields can count goes on in
// the next, named after the second it begins in, with no sample lost and
// the change said.
void TestPelWavLogger::fullFileGoesOnWithoutLoss()
{
    DiagnosticsCapture quiet;
    Rig rig(60, m_dir->path(), "TST");
    Stream s;
    // Some 1.5 s of samples in a file at most: it goes on within a second.
    const quint32 limit = 36300;
    // Set before the stream starts, so that it holds for the first file too.
    rig.logger->setFileSizeLimit(limit);
    QVERIFY(rig.start());
    rig.recorder.send(s.run(4));
    QTRY_COMPARE_WITH_TIMEOUT(rig.dataSeen, s.frames, 20000);
    rig.logger->stopLogging();

    const QStringList names = QDir(m_dir->path()).entryList({"*.wav"});
    // Four seconds of mono 24-bit at 8000 frames are 96000 bytes, which cannot fit into two files
    // of 36300.
    QVERIFY2(names.size() >= 3, qPrintable(names.join(' ')));
    QStringList said;
    // Names sort by time, so neighbours in the list are neighbours in the stream, and each pair
    // must have been reported once, in this order.
    for (int i = 1; i < names.size(); ++i)
        said << names[i - 1] + " -> " + names[i];
    QCOMPARE(rig.events, said + QStringList("stopped"));
    QByteArray all;
    // Frames in the files read so far, which is also the number of the first frame in the next
    // one.
    qint64 frames = 0;
    for (const QString& name : names) {
        const QString path = m_dir->filePath(name);
        // Each file says where in the stream it begins, and starts there.
        QVERIFY2(infoText(path, "ICMT").endsWith(";Seq # =" + QByteArray::number(frames)), qPrintable(name));
        QByteArray raw;
        run("sox", {path, "-t", "raw", "-"}, &raw);
        // The limit applies to the RIFF size field, which leaves out the 8 bytes of the RIFF tag
        // and the field itself.
        QVERIFY2(QFileInfo(path).size() <= qint64(limit) + 8, qPrintable(name));
        all += raw;
        // Three bytes are one mono 24-bit frame. The sum now includes this file, so the name check
        // takes its frames off again: a start at frame 12000 gives 12000 / 8000 = 1, the second
        // after t0.
        frames += raw.size() / 3;
        // Named after the second its first frame falls in.
        QCOMPARE(name,
            "TST_" +
                QDateTime::fromSecsSinceEpoch(t0 + (frames - raw.size() / 3) / s.rate, Qt::UTC)
                    .toString("yyyyMMdd_HHmmss") +
                ".wav");
    }
    // Sizes first, because this comparison prints both numbers when it fails, and the one of the
    // contents does not.
    QCOMPARE(all.size(), s.samples.size());
    QVERIFY(all == s.samples);
}

QTEST_GUILESS_MAIN(TestPelWavLogger)
#include "tst_pelwavlogger.moc"
