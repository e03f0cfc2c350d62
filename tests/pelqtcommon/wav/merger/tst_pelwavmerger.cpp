// SPDX-License-Identifier: MIT
#include "diagnosticscapture.h"
#include "nevutil.h"
#include "pelwavmerger.h"
#include "smalltmpfs.h"
#include "utctime.h"
#include "wavfixture.h"
#include "wavtestutil.h"

#include <QtTest>

#include <cstring>
#include <memory>
#include <sys/stat.h>

#include <sys/stat.h>

namespace {

// The merger puts this text after its own message when a write fails. fullFileSystem() compares
// the whole string, so the wording and the leading line break both have to match.
const QString advice = "\nPlease ensure that there is space on the disk and that you have permission to write to the "
                       "destination directory.";

// Samples as sox decodes them, interleaved.
QByteArray soxRaw(const QStringList& inputs)
{
    // The "-M" option makes each input one channel of the output, and sox wants at least two
    // inputs for it, so a single file goes without. "-t raw -" sends bare samples to standard
    // output with no header, so two results can be compared byte for byte whatever chunks their
    // files carried.
    QStringList args;
    if (inputs.size() > 1)
        args << "-M";
    args << inputs << "-t"
         << "raw"
         << "-";
    QByteArray raw;
    run("sox", args, &raw);
    return raw;
}

// Samples of one channel as the given channel of a file whose other
// channels are silent (16 bits and wider).
QByteArray withSilence(const QByteArray& mono, int bytes, int channels, int position)
{
    // Zero bytes are silence only where samples are signed, which 8-bit WAV samples are not.
    // Sample i goes to byte (i * channels + position) * bytes: with 2 bytes, 2 channels and
    // position 1, sample 3 lands at byte 14, behind the first channel's sample at 12.
    QByteArray out(mono.size() * channels, '\0');
    for (int i = 0; i < mono.size() / bytes; ++i)
        std::memcpy(out.data() + (i * channels + position) * bytes, mono.constData() + i * bytes, size_t(bytes));
    return out;
}

// Gives an empty string for a file that cannot be opened as well as for an empty one. A missing
// log therefore shows up as a failed comparison of its lines, not as an error of its own.
QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(f.readAll()) : QString();
}

// Lines of the log without their time stamps; summary lines as they are.
QStringList logLines(const QString& path)
{
    QStringList lines;
    // Anchored to the start of the line, so a date inside a line, such as the slot times in the
    // plan summary, is left alone. Empty lines are dropped by the split below, so the last line
    // break gives no extra entry.
    const QRegularExpression stamp("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\]: ");
    for (QString line : readText(path).split('\n', Qt::SkipEmptyParts)) {
        line.remove(stamp);
        lines << line;
    }
    return lines;
}

// Rewrites the bits-per-sample field of a file's format chunk.
bool setBitsPerSample(const QString& path, quint16 bits)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    // From the start of the "fmt " chunk, 8 bytes are its name and size, and 14 more hold the
    // format code, channels, rate, byte rate and block align. Only the two bytes after them
    // change, so the other fields still describe the old depth. The value is written in the
    // machine's byte order, which matches the file only on a little-endian host. The chunk has to
    // begin in the first 4096 bytes.
    const int at = f.read(4096).indexOf("fmt ");
    return at >= 0 && f.seek(at + 8 + 14) && f.write(reinterpret_cast<const char*>(&bits), 2) == 2;
}

// What the merger reported, in order.
struct Signals
{
    // The lambdas hold this object's address and the connections have no context object, so they
    // last as long as the merger. It must therefore stay where it is and outlive the last signal.
    // The tests create it after the merger is set up and before startMerge(), or the first status
    // would be missed.
    explicit Signals(PelWavMerger* m)
    {
        QObject::connect(m, &PelWavMerger::mergeStatusMsg, [this](const QString& s) { events << "status: " + s; });
        QObject::connect(m, &PelWavMerger::mergeFailed, [this](const QString& s) { events << "failed: " + s; });
        QObject::connect(m, &PelWavMerger::mergeComplete, [this] { events << "complete"; });
        QObject::connect(m, &PelWavMerger::mergeAborted, [this] { events << "aborted"; });
    }
    QStringList events;
};

} // namespace

// Runs whole merges and judges them from outside. record() or written() puts recordings into m_in,
// merger() sets up a merger that writes to m_out, and startMerge() does all its work before it
// returns, so the tests can look at the signals, the log and the output files straight after it.
// The samples are compared with what sox makes of the same inputs, so a mistake shared by the
// merger's reader and writer would still show. A function ending in _data supplies the rows for
// the test of the same name.
class TestPelWavMerger : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void threeRecorders_data();
    void threeRecorders();
    void timeSlots_data();
    void timeSlots();
    void rejections_data();
    void rejections();
    void unmergeableDepth_data();
    void unmergeableDepth();
    void otherWriters_data();
    void otherWriters();
    void formatsOfOneSlot_data();
    void formatsOfOneSlot();
    void noUsableFile();
    void sameNameTwice();
    void mergedAgainIntoOneFolder();
    void unequalLengths();
    void truncatedInput_data();
    void truncatedInput();
    void gapsAndMissingChannel();
    void continuedPastTheLimit();
    void plantedNames_data();
    void plantedNames();
    void logCannotBeCreated();
    void shortInputStillGivesItsFile();
    void abort();
    void fullFileSystem();
    void fileNameParts_data();
    void fileNameParts();
    void channelMap();

private:
    // Writes a recording of noise into m_in and returns its path, or an empty string if the write
    // fails. The start time is UTC and ends up in the file name. If made is given, it receives the
    // fixture as written, for tests that need the header size or the original samples.
    QString record(quint16 serial, const QString& start, double seconds, unsigned rate = 1000, unsigned bits = 16,
        WavFixture* made = nullptr);
    // REC<serial>_20170213_100000.wav written by recwav.py.
    QString written(quint16 serial, const QStringList& options);
    // The order of serials sets the output channels, the first being channel 1, while the order of
    // files sets only the order in which they are added. minutes is the length of a slot. Settings
    // can still be changed on the result until startMerge() is called.
    std::unique_ptr<PelWavMerger> merger(const QStringList& files, const QList<quint16>& serials, int minutes,
        const QString& from = "2017-02-13 10:00:00", const QString& to = "2017-02-13 11:00:00");
    // Inputs and outputs have separate folders, so a listing of "*.wav" in m_out shows merged
    // files and never a recording.
    std::unique_ptr<QTemporaryDir> m_in;
    std::unique_ptr<QTemporaryDir> m_out;
    DiagnosticsCapture* m_quiet = nullptr;
};

void TestPelWavMerger::init()
{
    // Runs before each test function and each data row, and replacing the old objects deletes
    // their folders with everything in them. Without that, files of an earlier row would take the
    // output names and the merger would move on to numbered ones.
    m_in.reset(new QTemporaryDir);
    m_out.reset(new QTemporaryDir);
    QVERIFY(m_in->isValid() && m_out->isValid());
}

QString TestPelWavMerger::record(
    quint16 serial, const QString& start, double seconds, unsigned rate, unsigned bits, WavFixture* made)
{
    WavFixture f;
    f.dir = m_in->path().toStdString();
    f.serial = serial;
    f.start = utc(start).toSecsSinceEpoch();
    f.rate = rate;
    f.bits = bits;
    // Rounded and not cut off, because a product such as 60.9 * 1000 need not come out exact in
    // binary. One sample less than 60900 would upset the counts in unequalLengths().
    f.frames = quint64(std::llround(seconds * rate));
    // With noise, neighbouring samples differ, so a shift by one sample, a repeat or a swap
    // changes the bytes that the tests compare.
    f.signal = WavFixture::Noise;
    if (!f.write())
        return QString();
    // Copied after write(), so the caller's copy describes the file that is on disk.
    if (made)
        *made = f;
    return QString::fromStdString(f.path());
}

QString TestPelWavMerger::written(quint16 serial, const QStringList& options)
{
    // The name has a fixed start, so two calls with the same serial in one test would use the same
    // path. The options come after the serial and go to the writer as they are.
    const QString path = m_in->filePath(QString("REC%1_20170213_100000.wav").arg(serial));
    return recorderWav(path, QStringList {"--serial", QString::number(serial)} + options) ? path : QString();
}

std::unique_ptr<PelWavMerger> TestPelWavMerger::merger(
    const QStringList& files, const QList<quint16>& serials, int minutes, const QString& from, const QString& to)
{
    // Nothing is read or written until startMerge(). The default range is one hour with both ends
    // included, as timeSlots() shows, and a file that starts outside it is rejected.
    std::unique_ptr<PelWavMerger> m(new PelWavMerger);
    for (const QString& f : files)
        m->addFile(f);
    m->setChannels(serials);
    m->setFileLength(minutes);
    m->setStartTime(utc(from));
    m->setEndTime(utc(to));
    m->setOutputDir(m_out->path());
    return m;
}

void TestPelWavMerger::threeRecorders_data()
{
    QTest::addColumn<int>("bits");
    QTest::newRow("24-bit") << 24;
    QTest::newRow("16-bit") << 16;
    QTest::newRow("32-bit") << 32;
    QTest::newRow("8-bit") << 8;
}

void TestPelWavMerger::threeRecorders()
{
    QFETCH(int, bits);
    // The starts are 0, 2 and 1 seconds into a slot of 5 minutes. The first file ends exactly at
    // 10:05:00 and has no part in the next slot, while the second reaches 2 seconds into it and
    // the third 1 second.
    const QString a = record(1234, "2017-02-13 10:00:00", 300, 1000, unsigned(bits));
    const QString b = record(1235, "2017-02-13 10:00:02", 300, 1000, unsigned(bits));
    const QString c = record(1236, "2017-02-13 10:00:01", 300, 1000, unsigned(bits));
    QVERIFY(!a.isEmpty() && !b.isEmpty() && !c.isEmpty());
    // Added in another order than the channels: the channels decide.
    auto m = merger({c, a, b}, {1234, 1235, 1236}, 5);
    Signals sig(m.get());
    DiagnosticsCapture quiet;
    m->startMerge();

    // Each file at its own second: the two that began late reach into the
    // next slot, whose file holds their last seconds.
    const QString out = m_out->filePath("MERGED_20170213_100000.wav");
    // Named after the start of its slot, 10:05:00, though none of the inputs begins then.
    const QString next = m_out->filePath("MERGED_20170213_100500.wav");
    QCOMPARE(sig.events,
        QStringList({"status: Building merge plan...", "status: Starting Merge.",
            "status: Merging file: MERGED_20170213_100000.wav", "status: Merging file: MERGED_20170213_100500.wav",
            "complete"}));
    QCOMPARE(m->slotCount(), 2);
    QCOMPARE(QDir(m_out->path()).entryList({"*.wav"}),
        QStringList({"MERGED_20170213_100000.wav", "MERGED_20170213_100500.wav"}));

    // Readers nobody here wrote see three channels of the full length.
    QCOMPARE(run("soxi", {"-c", out}), QString("3"));
    QCOMPARE(run("soxi", {"-r", out}), QString("1000"));
    QCOMPARE(run("soxi", {"-b", out}), QString::number(bits));
    // 300 seconds at 1000 Hz. The slot after it is only as long as its longest channel, the 2000
    // samples that the second recorder has left.
    QCOMPARE(run("soxi", {"-s", out}), QString("300000"));
    QCOMPARE(run("soxi", {"-s", next}), QString("2000"));
    const QString info = run("sndfile-info", {out});
    // The word boundary at the end keeps a longer number that begins with the same digits, such as
    // 30 channels, from matching.
    QVERIFY2(info.contains(QRegularExpression("Channels\\s*:\\s*3\\b")), qPrintable(info));
    QVERIFY(info.contains(QRegularExpression("Frames\\s*:\\s*300000\\b")));
    QVERIFY(info.contains(QRegularExpression("Bit Width\\s*:\\s*" + QString::number(bits) + "\\b")));

    // Sample for sample what sox makes of the inputs delayed to their
    // times, in channel order, cut at the slot's end.
    const QByteArray reference = soxAligned({a, b, c}, {0, 2000, 1000}, bits);
    // Bytes of one frame over three channels, 9 for 24 bits and 3 for 8 bits. The reference runs
    // to 302000 frames, the longest delay of 2000 plus 300000 samples, and is split at frame
    // 300000, where the first slot ends. The two outputs together have to account for all of it.
    const int frameBytes = 3 * bits / 8;
    QCOMPARE(reference.size(), 302000 * frameBytes);
    QVERIFY(soxSigned(out, bits) == reference.left(300000 * frameBytes));
    QVERIFY(soxSigned(next, bits) == reference.mid(300000 * frameBytes));

    // The recorders are listed in channel order, not in the order the files were added. Trimming
    // takes off blanks at the ends; the ISFT text below is compared untrimmed, so its two trailing
    // spaces count.
    QCOMPARE(infoText(out, "IART").trimmed(), QByteArray("HCI #0,Hydrel HF #1234,Hydrel HF #1235,Hydrel HF #1236"));
    QCOMPARE(infoText(out, "ICMT").trimmed(),
        QByteArray("Vpk=3.000000;V re 1uPa=,-180,-180,-180;%RH=,45.7,45.7,45.7;deg C=,21.9,21.9,21.9;Seq # =0"));
    QCOMPARE(infoText(out, "ISFT"), QByteArray("PelWavMergerV0  "));
    // The first 19 characters are the date and time to the second. The date is that of the slot,
    // not of the recording that first has samples in it.
    QCOMPARE(infoText(next, "ICRD").left(19), QByteArray("2017-02-13T10:05:00"));

    const QStringList log = logLines(m->logFileName());
    QVERIFY(QFileInfo(m->logFileName()).fileName().startsWith("MERGELOG_"));
    // The whole log is compared, so an extra line fails as well as a missing one. "Adding file"
    // follows the order of addFile(), the map follows the channels. In the second slot channel 1
    // is listed as silent because its file ended exactly on the border.
    QCOMPARE(log,
        QStringList({
            "------------------ Started building merge plan. ------------------",
            "Adding file to merge plan: " + c,
            "Adding file to merge plan: " + a,
            "Adding file to merge plan: " + b,
            "-------------------- MERGE PLAN DETAILS --------------------",
            "\tTime span:\t2 min",
            "\tFile length (minutes):\t5",
            "\tStart time:\t2017-02-13 10:00:00",
            "\tEnd time:\t2017-02-13 11:00:00",
            "\t-- Merge Map Summary: --",
            "\t2017-02-13 10:00:00 (3 channels) ",
            "\t\tChannel 1: " + a + ", ",
            "\t\tChannel 2: " + b + ", ",
            "\t\tChannel 3: " + c + ", ",
            "\t2017-02-13 10:05:00 (3 channels) ",
            "\t\tChannel 1: no file of 1234, silence",
            "\t\tChannel 2: " + b + ", ",
            "\t\tChannel 3: " + c + ", ",
            "Created file: MERGED_20170213_100000.wav",
            "MERGED_20170213_100000.wav merged.",
            "Created file: MERGED_20170213_100500.wav",
            "MERGED_20170213_100500.wav merged.",
            "Merge Complete!",
        }));
}

void TestPelWavMerger::timeSlots_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("output"); // empty: rejected as outside the range
    QTest::addColumn<int>("silence"); // before the file's second, in the slot
    // A second of samples: the slot's file begins at the slot's start.
    QTest::newRow("first minute") << "2017-02-13 10:00:59"
                                  << "MERGED_20170213_100000.wav" << 59000;
    // One second of samples from 10:04:59 ends exactly at 10:05:00, so it belongs wholly to the
    // slot of 10:04 and must not bring about an empty file for 10:05.
    QTest::newRow("one second before slot 5") << "2017-02-13 10:04:59"
                                              << "MERGED_20170213_100400.wav" << 59000;
    // The end time itself is still inside the range. The file opens a slot that begins at the very
    // end, while one second later is rejected.
    QTest::newRow("exactly the end") << "2017-02-13 11:00:00"
                                     << "MERGED_20170213_110000.wav" << 0;
    QTest::newRow("one second early") << "2017-02-13 09:59:59"
                                      << "" << 0;
    QTest::newRow("one second late") << "2017-02-13 11:00:01"
                                     << "" << 0;
}

void TestPelWavMerger::timeSlots()
{
    QFETCH(QString, start);
    QFETCH(QString, output);
    QFETCH(int, silence);
    const QString file = record(1234, start, 1);
    auto m = merger({file}, {1234}, 1);
    Signals sig(m.get());
    DiagnosticsCapture quiet;
    m->startMerge();
    // A merge whose only file was rejected still ends in "complete". The signal says that the
    // merger got to its end, not that it wrote a file, so the rows that expect a rejection have to
    // look at the log and the folder.
    QCOMPARE(sig.events.last(), QString("complete"));
    const QStringList log = logLines(m->logFileName());
    if (output.isEmpty()) {
        QVERIFY(log.contains(
            "Error building merge plan:: Cannot merge " + file + ". The file is outside of the specified time range."));
        QCOMPARE(QDir(m_out->path()).entryList({"*.wav"}), QStringList());
        QVERIFY(log.contains("\tTime span:\t0 min"));
        return;
    }
    QCOMPARE(QDir(m_out->path()).entryList({"*.wav"}), QStringList(output));
    // The gap before the recording is written out as silence: 59 seconds give 59000 samples and
    // the recording 1000 more, a full minute. A file that starts with its slot gives just 1000.
    QCOMPARE(run("soxi", {"-s", m_out->filePath(output)}), QString::number(silence + 1000));
    QVERIFY(soxSigned(m_out->filePath(output), 16) == soxAligned({file}, {silence}, 16));
    // The summary names the slot by its minute.
    const QString minute = output.mid(16, 2) + ":" + output.mid(18, 2);
    QVERIFY(log.contains("\t2017-02-13 " + minute + ":00 (1 channels) "));
}

void TestPelWavMerger::rejections_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("device without channel") << "unassigned";
    QTest::newRow("no samples") << "empty";
    QTest::newRow("a rate no recorder has") << "fast";
    QTest::newRow("no wav file") << "garbage";
    QTest::newRow("a FIFO named like a recording") << "fifo";
    QTest::newRow("no date in the name") << "undated";
}

void TestPelWavMerger::rejections()
{
    QFETCH(QString, kind);
    const QString good = record(1234, "2017-02-13 10:00:00", 300);
    QString bad;
    QString line;
    if (kind == "unassigned") {
        bad = record(4321, "2017-02-13 10:00:00", 300);
        line = "Warning: " + bad + " is from a device (4321) that is not assigned to a channel.";
    } else if (kind == "fast") {
        // A readable file with samples in it, refused for its rate alone. The message spells out
        // the format that was found.
        bad = written(1235, {"--rate", "2048000", "--frames", "1000"});
        line = "Error building merge plan: Format 2048000 Hz, 16 bit, 1 channel, code 1 is faster than any recorder "
               "records. " +
            bad;
    } else if (kind == "empty") {
        // Zero seconds give a proper header with nothing behind it, so the file is refused for its
        // lack of samples and not as unreadable.
        bad = record(1235, "2017-02-13 10:00:00", 0);
        line = "Error building merge plan: File holds no samples. " + bad;
    } else if (kind == "garbage") {
        bad = m_in->filePath("REC1235_20170213_100000.wav");
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'x'));
        f.close();
        line = "Warning: Error reading header data (not a WAV file with the header of a recording). Please ensure "
               "this is a valid wav file. Rejected file: " +
            bad;
    } else if (kind == "fifo") {
        // Named like a recording; opening it for reading would wait for a writer.
        bad = m_in->filePath("REC1235_20170213_100000.wav");
        // The merger has to find out what kind of file this is before it opens it. Otherwise
        // startMerge() would hang here, since nothing ever writes to the pipe.
        QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
        line = "Warning: Error reading header data (not a regular file). Please ensure this is a valid wav file. "
               "Rejected file: " +
            bad;
    } else {
        const QString dated = record(1235, "2017-02-13 10:00:00", 300);
        // The contents stay those of a good recording and only the date leaves the name. The start
        // time is taken from the name, so without one the file counts as outside the range.
        bad = m_in->filePath("REC1235.wav");
        QVERIFY(QFile::rename(dated, bad));
        line = "Error building merge plan:: Cannot merge " + bad + ". The file is outside of the specified time range.";
    }
    // The bad file goes first, so the test also shows that a rejection does not stop the files
    // after it from being planned.
    auto m = merger({bad, good}, {1234, 1235}, 5);
    Signals sig(m.get());
    DiagnosticsCapture quiet;
    m->startMerge();
    const QStringList log = logLines(m->logFileName());
    QVERIFY2(log.contains(line), qPrintable(log.join('\n')));
    // The rest is still merged; the second channel keeps its place, silent.
    QCOMPARE(sig.events.last(), QString("complete"));
    const QString out = m_out->filePath("MERGED_20170213_100000.wav");
    QCOMPARE(run("soxi", {"-c", out}), QString("2"));
    // The good file belongs to serial 1234, the first of two channels, so its samples are at
    // position 0 and every second sample is zero.
    QVERIFY(soxRaw({out}) == withSilence(soxRaw({good}), 2, 2, 0));
    if (kind != "unassigned")
        QVERIFY(log.contains("\t\tChannel 2: no file of 1235, silence"));
}

void TestPelWavMerger::unmergeableDepth_data()
{
    QTest::addColumn<int>("bits");
    QTest::newRow("less than a byte") << 4;
    QTest::newRow("between two whole bytes") << 12;
    QTest::newRow("wider than a record holds") << 264;
}

void TestPelWavMerger::unmergeableDepth()
{
    QFETCH(int, bits);
    // 16-bit samples under a format chunk that says otherwise, enough of
    // them for whole passes of 4096 frames however they are read.
    const QString file = record(1234, "2017-02-13 10:00:00", 60);
    // Only the depth in the format chunk changes. The file still passes as a recording, and the
    // refusal comes when the slot's output is planned: the log names the skipped output file, not
    // the input.
    QVERIFY(setBitsPerSample(file, quint16(bits)));
    auto m = merger({file}, {1234}, 1);
    Signals sig(m.get());
    DiagnosticsCapture quiet;
    m->startMerge();
    const QStringList log = logLines(m->logFileName());
    const QString line = "Error building merge plan: Unsupported bit depth " + QString::number(bits) +
        ". Skipped MERGED_20170213_100000.wav";
    QVERIFY2(log.contains(line), qPrintable(log.join('\n')));
    // The merge ends normally even though its only slot was skipped, so the missing output file
    // has to be checked separately.
    QCOMPARE(sig.events.last(), QString("complete"));
    QVERIFY(!QFile::exists(m_out->filePath("MERGED_20170213_100000.wav")));
}

void TestPelWavMerger::otherWriters_data()
{
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<int>("bits");
    // A minute at 1000 Hz, one channel with and one without the chunk.
    QTest::newRow("list after the samples") << QStringList {"--trailer"} << QStringList {} << 16;
    QTest::newRow("list after 24-bit samples")
        << QStringList {"--trailer", "--bits", "24"} << QStringList {"--bits", "24"} << 24;
    QTest::newRow("data size left open") << QStringList {"--open-size"} << QStringList {"--open-size", "--bits", "16"}
                                         << 16;
    // RIFF pads a chunk of odd length to an even one, so 27 bytes take up as much room as 28. A
    // reader that forgets the padding byte would look for the data chunk one byte too early in the
    // first file and find it in the second.
    QTest::newRow("JUNK between fmt and data") << QStringList {"--junk", "27"} << QStringList {"--junk", "28"} << 16;
    QTest::newRow("INFO list after the samples")
        << QStringList {"--list-after", "--bits", "24"} << QStringList {"--bits", "24", "--trailer"} << 24;
    QTest::newRow("Python's wave") << QStringList {"--writer", "wave"} << QStringList {"--writer", "wave"} << 16;
}

void TestPelWavMerger::otherWriters()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(int, bits);
    const QString a = written(1234, first);
    const QString b = written(1235, second);
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    auto m = merger({a, b}, {1234, 1235}, 1);
    Signals sig(m.get());
    DiagnosticsCapture quiet;
    m->startMerge();
    QCOMPARE(sig.events.last(), QString("complete"));
    // Has to be checked besides "complete", which also comes when files were rejected and their
    // channels left silent.
    QCOMPARE(m->rejectedCount(), 0);
    const QString out = m_out->filePath("MERGED_20170213_100000.wav");
    // Chunks behind the samples must not be read as sound. If they were, the output would be
    // longer than the 60000 samples of a minute.
    QCOMPARE(run("soxi", {"-s", out}), QString("60000"));
    const QByteArray ours = soxRaw({out});
    // Two channels of 60000 samples, which is 240000 bytes at 16 bits and 360000 at 24. The size
    // check also keeps two empty results from passing as equal below.
    QCOMPARE(ours.size(), 60000 * 2 * bits / 8);
    QVERIFY(ours == soxRaw({a, b}));
}

void TestPelWavMerger::formatsOfOneSlot_data()
{
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    // Says which of the two files is merged. The other is rejected, and its channel must come out
    // silent.
    QTest::addColumn<bool>("firstKept");
    QTest::addColumn<QString>("why");
    const QString slotFormat = "1000 Hz, 16 bit, 1 channel, code 1";
    // 120000 samples at 2000 Hz last a minute, like the other file, so the two differ in rate and
    // not in length.
    QTest::newRow("another rate") << QStringList {} << QStringList {"--rate", "2000", "--frames", "120000"} << true
                                  << "Format 2000 Hz, 16 bit, 1 channel, code 1 doesn't match the slot's first file (" +
            slotFormat + ").";
    QTest::newRow("another depth")
        << QStringList {} << QStringList {"--bits", "24"} << true
        << "Format 1000 Hz, 24 bit, 1 channel, code 1 doesn't match the slot's first file (" + slotFormat + ").";
    QTest::newRow("two channels") << QStringList {} << QStringList {"--channels", "2", "--frames", "60000"} << true
                                  << "Format 1000 Hz, 16 bit, 2 channels, code 1 is not single-channel PCM.";
    // A file rejected for its own format must not set the format of the slot. If it did, the good
    // second file would be measured against two channels and rejected too.
    QTest::newRow("first has two channels") << QStringList {"--channels", "2"} << QStringList {} << false
                                            << "Format 1000 Hz, 16 bit, 2 channels, code 1 is not single-channel PCM.";
    // Code 3 in a format chunk means floating point. The depth is left at 16 bits, so the code is
    // the only thing that sets this file apart from the first.
    QTest::newRow("floating point") << QStringList {} << QStringList {"--code", "3", "--bits", "16"} << true
                                    << "Format 1000 Hz, 16 bit, 1 channel, code 3 is not single-channel PCM.";
}

void TestPelWavMerger::formatsOfOneSlot()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(bool, firstKept);
    QFETCH(QString, why);
    const QString a = written(1234, first);
    const QString b = written(1235, second);
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    auto m = merger({a, b}, {1234, 1235}, 1);
    Signals sig(m.get());
    DiagnosticsCapture quiet;
    m->startMerge();
    const QStringList log = logLines(m->logFileName());
    const QString rejected = firstKept ? b : a;
    QVERIFY2(log.contains("Error building merge plan: " + why + " " + rejected), qPrintable(log.join('\n')));
    QVERIFY(log.contains("\tRejected files:\t1"));
    QCOMPARE(m->rejectedCount(), 1);
    // The slot merges what is left; nothing of the other file gets in,
    // its channel keeps its place in silence.
    QCOMPARE(sig.events.last(), QString("complete"));
    const QString out = m_out->filePath("MERGED_20170213_100000.wav");
    QCOMPARE(run("soxi", {"-c", out}), QString("2"));
    QCOMPARE(run("soxi", {"-r", out}), QString("1000"));
    // The kept file stays in the channel of its own recorder: position 0 if it is the first,
    // position 1 if it is the second. It does not move up when the other is rejected.
    QVERIFY(soxRaw({out}) == withSilence(soxRaw({firstKept ? a : b}), 2, 2, firstKept ? 0 : 1));
}

void TestPelWavMerger::noUsableFile()
{
    // The path is well formed, but no such file was made in this test's folder.
    auto m = merger({m_in->filePath("REC1234_20170213_100000.wav")}, {1234}, 5);
    Signals sig(m.get());
    m->startMerge();
    // Here mergeFailed is not the last signal: the merge goes on with an empty plan and still
    // reports "complete". A listener must not take the first failure for the end of the run.
    QCOMPARE(sig.events,
        QStringList({"status: Building merge plan...", "failed: No files were found that matched the merge criteria.",
            "status: Starting Merge.", "complete"}));
    const QStringList log = logLines(m->logFileName());
    QVERIFY(!log.contains("-------------------- MERGE PLAN DETAILS --------------------"));
    QCOMPARE(log.last(), QString("Merge Complete!"));
}

void TestPelWavMerger::sameNameTwice()
{
    const QString a = record(1234, "2017-02-13 10:00:00", 60);
    const QString b = record(1235, "2017-02-13 10:00:00", 60);
    // The repeated name stops the planning on the spot. The full log below has no "Adding file"
    // line for the second recorder, so its file is not merged either, and the plan ends without
    // slots.
    auto m = merger({a, a, b}, {1234, 1235}, 1);
    Signals sig(m.get());
    m->startMerge();
    const QStringList log = logLines(m->logFileName());
    QCOMPARE(log,
        QStringList(
            {"------------------ Started building merge plan. ------------------", "Adding file to merge plan: " + a,
                "Error building merge plan: File given twice, no merge plan built. " + a, "Merge Complete!"}));
    // No slot is left, not even for the first file, which had already been added when its name
    // came up again.
    QCOMPARE(m->slotCount(), 0);
    QCOMPARE(m->rejectedCount(), 1);
    QCOMPARE(QDir(m_out->path()).entryList({"*.wav"}), QStringList());
}

// The writer never replaces a file: merged again into the same folder, the
// output takes the next free number, and the status and the log name the
// file really written. With every number taken nothing is created, and the
// log claims no file.
void TestPelWavMerger::mergedAgainIntoOneFolder()
{
    const QString a = record(1234, "2017-02-13 10:00:00", 60);
    const QString b = record(1235, "2017-02-13 10:00:00", 60);
    const QString base = "MERGED_20170213_100000";
    const QStringList names {base + ".wav", base + "_2.wav", base + "_3.wav"};
    DiagnosticsCapture quiet;
    // Each round uses a new merger on the same inputs, so the only thing carried over is what lies
    // in the output folder. The listing grows by one name per round.
    for (int i = 0; i < names.size(); ++i) {
        auto m = merger({a, b}, {1234, 1235}, 1);
        Signals sig(m.get());
        m->startMerge();
        QCOMPARE(sig.events,
            QStringList({"status: Building merge plan...", "status: Starting Merge.",
                "status: Merging file: " + names[i], "complete"}));
        const QStringList log = logLines(m->logFileName());
        QCOMPARE(log.mid(log.size() - 3),
            QStringList({"Created file: " + names[i], names[i] + " merged.", "Merge Complete!"}));
        QCOMPARE(QDir(m_out->path()).entryList({"*.wav"}), names.mid(0, i + 1));
        QVERIFY(soxRaw({m_out->filePath(names[i])}) == soxRaw({a, b}));
    }

    // Takes the numbers that the three merges left free. Empty files are enough, because a name
    // counts as taken whatever the file holds.
    for (int n = 4; n <= PelWavWriter::MaxNameNumber; ++n) {
        QFile taken(m_out->filePath(base + "_" + QString::number(n) + ".wav"));
        QVERIFY(taken.open(QIODevice::WriteOnly));
    }
    auto m = merger({a, b}, {1234, 1235}, 1);
    Signals sig(m.get());
    m->startMerge();
    QVERIFY2(sig.events.contains("failed: No free file name: the name and its numbered variants are all taken."),
        qPrintable(sig.events.join('\n')));
    const QStringList log = logLines(m->logFileName());
    QVERIFY2(log.filter("Created file: ").isEmpty(), qPrintable(log.join('\n')));
    // The name without a number counts as the first and the numbered ones run from 2 up to the
    // limit, so the folder holds exactly that many files when the last merge adds none.
    QCOMPARE(QDir(m_out->path()).entryList({"*.wav"}).size(), PelWavWriter::MaxNameNumber);
}

// Inputs of 60.0, 60.5 and 60.9 s in minute slots: the first slot is
// whole for all three, the next holds what the longer two have left.
void TestPelWavMerger::unequalLengths()
{
    const QString a = record(1234, "2017-02-13 10:00:00", 60.0, 1000, 24);
    const QString b = record(1235, "2017-02-13 10:00:00", 60.5, 1000, 24);
    const QString c = record(1236, "2017-02-13 10:00:00", 60.9, 1000, 24);
    auto m = merger({a, b, c}, {1234, 1235, 1236}, 1);
    DiagnosticsCapture quiet;
    m->startMerge();
    QCOMPARE(m->rejectedCount(), 0);
    const QString out = m_out->filePath("MERGED_20170213_100000.wav");
    const QString next = m_out->filePath("MERGED_20170213_100100.wav");
    QCOMPARE(run("soxi", {"-s", out}), QString("60000"));
    // The second recorder has 500 samples left and the third 900. The longest decides the length,
    // and the second channel is filled up with 400 samples of silence.
    QCOMPARE(run("soxi", {"-s", next}), QString("900"));
    const QByteArray reference = soxAligned({a, b, c}, {0, 0, 0}, 24);
    // 60900 frames of three 24-bit samples, 9 bytes each. The cut between the two outputs is at
    // frame 60000.
    QCOMPARE(reference.size(), 60900 * 9);
    QVERIFY(soxSigned(out, 24) == reference.left(60000 * 9));
    QVERIFY(soxSigned(next, 24) == reference.mid(60000 * 9));
}

void TestPelWavMerger::truncatedInput_data()
{
    QTest::addColumn<qint64>("cut"); // bytes of samples left on disk; -1: none but 1001 bytes of file
    QTest::newRow("40 s of 60") << qint64(40000 * 2);
    QTest::newRow("1001 bytes of file") << qint64(-1);
    // Half a sample is left at the end. It must be dropped, or the sample made from it would be
    // noise that was never recorded.
    QTest::newRow("an odd byte left") << qint64(40000 * 2 + 1);
}

// A channel cut short on disk goes as far as it does; the others are not
// cut with it, and the log names the short file.
void TestPelWavMerger::truncatedInput()
{
    QFETCH(qint64, cut);
    WavFixture f;
    const QString a = record(1234, "2017-02-13 10:00:00", 60, 1000, 16, &f);
    const QString b = record(1235, "2017-02-13 10:00:00", 60);
    // Only the end of the file goes. The header still declares 60000 samples, so the merger can
    // learn of the loss only by comparing that with the size of the file.
    QVERIFY(QFile::resize(a, cut < 0 ? 1001 : qint64(f.headerSize()) + cut));
    auto m = merger({a, b}, {1234, 1235}, 1);
    Signals sig(m.get());
    DiagnosticsCapture quiet;
    m->startMerge();
    QCOMPARE(sig.events.last(), QString("complete"));
    // Whole samples of 2 bytes, rounded down: 80001 bytes give 40000 samples. In the row with -1,
    // the header is first taken off the 1001 bytes of the file.
    const qint64 kept = ((cut < 0 ? 1001 - qint64(f.headerSize()) : cut)) / 2;
    const QStringList log = logLines(m->logFileName());
    QVERIFY2(log.contains("Warning: " + a + " is cut short: its header declares 60000 samples, the file holds " +
                 QString::number(kept) + "; merged as far as it goes."),
        qPrintable(log.join('\n')));
    QCOMPARE(m->shortFiles(), QStringList(a));
    const QString out = m_out->filePath("MERGED_20170213_100000.wav");
    // The other recorder has its full minute, so the output stays that long and the short channel
    // is silent from its end on.
    QCOMPARE(run("soxi", {"-s", out}), QString("60000"));
    QVERIFY(soxSigned(out, 16) == soxAligned({a, b}, {0, 0}, 16));
    // And as the file's writer made them, not only as sox reads them.
    QByteArray first(int(kept) * 2, '\0');
    // Has the fixture make the same samples again, from the first up to where the file was cut.
    f.samples(0, quint64(kept), reinterpret_cast<uint8_t*>(first.data()));
    const QByteArray ours = soxRaw({out});
    // A frame of the output is 4 bytes and channel 1 is its first 2, so sample i is at i * 4 in
    // the output and at i * 2 in the original.
    for (int i = 0; i < int(kept); ++i)
        QCOMPARE(ours.mid(i * 4, 2), first.mid(i * 2, 2));
    // Behind the cut channel 1 should hold zeros only. Taking out pairs of zero bytes must
    // therefore leave no more than the bytes of channel 2: with 40000 samples kept, at most 40000
    // of the 80000 bytes that follow.
    QVERIFY(ours.mid(int(kept) * 4).replace(QByteArray(2, '\0'), QByteArray()).size() <= (60000 - kept) * 2);
}

// Two files of one channel with a gap between them, a file that begins a
// quarter second into its second (its sample number says so) and runs on
// into the next slot, and a channel without any file.
void TestPelWavMerger::gapsAndMissingChannel()
{
    const QString a1 = record(1234, "2017-02-13 10:00:00", 20);
    const QString a2 = record(1234, "2017-02-13 10:00:40", 10);
    WavFixture fb;
    fb.dir = m_in->path().toStdString();
    fb.serial = 1235;
    fb.start = utc("2017-02-13 10:00:05").toSecsSinceEpoch();
    fb.rate = 1000;
    fb.bits = 16;
    fb.frames = 60000;
    fb.signal = WavFixture::Noise;
    // The rest after dividing by the rate is the position within the second: 77250 at 1000 Hz is
    // 250 samples, a quarter second, and the 77 whole seconds do not matter. The file so begins at
    // sample 5250 of the slot and ends at 65250.
    fb.seqNum = 77 * 1000 + 250;
    QVERIFY(fb.write());
    const QString b = QString::fromStdString(fb.path());
    // The later file of channel 1 is added before the earlier one. The merger has to sort them by
    // time, as the log line that lists both shows.
    auto m = merger({a2, b, a1}, {1234, 1235, 1236}, 1);
    Signals sig(m.get());
    DiagnosticsCapture quiet;
    m->startMerge();
    QCOMPARE(sig.events.last(), QString("complete"));
    QCOMPARE(m->rejectedCount(), 0);

    // The reference: channel 1's files joined with the gap as silence, all
    // three delayed to their times, a second of silence for channel 3.
    const QString ch1 = m_in->filePath("channel1.wav");
    // sox runs the quoted command as its first input. That gives the first file and then 20000
    // samples of silence, the gap from 10:00:20 to 10:00:40, and the second file is joined on
    // behind.
    run("sox", {"|sox " + a1 + " -p pad 0 20000s", a2, ch1});
    const QString silent = m_in->filePath("silent.wav");
    QVERIFY(soxSilence(silent, 1000, 16));
    const QByteArray reference = soxAligned({ch1, b, silent}, {0, 5250, 0}, 16);
    // 65250 frames of three 16-bit samples. The second recorder ends last and sets the length,
    // 5250 samples past the end of the first slot.
    QCOMPARE(reference.size(), 65250 * 6);
    const QString out = m_out->filePath("MERGED_20170213_100000.wav");
    const QString next = m_out->filePath("MERGED_20170213_100100.wav");
    QCOMPARE(run("soxi", {"-c", out}), QString("3"));
    QVERIFY(soxSigned(out, 16) == reference.left(60000 * 6));
    QCOMPARE(run("soxi", {"-s", next}), QString("5250"));
    QVERIFY(soxSigned(next, 16) == reference.mid(60000 * 6));
    // The silent channel still names its recorder.
    QCOMPARE(infoText(out, "IART").trimmed(), QByteArray("HCI #0,Hydrel HF #1234,Hydrel HF #1235,Hydrel HF #1236"));

    const QStringList log = logLines(m->logFileName());
    for (const QString& line :
        QStringList {"\t2017-02-13 10:00:00 (3 channels) ", "\t\tChannel 1: " + a1 + ", " + a2 + ", ",
            "\t\tChannel 2: " + b + ", ", "\t\tChannel 3: no file of 1236, silence",
            "\t2017-02-13 10:01:00 (3 channels) ", "\t\tChannel 1: no file of 1234, silence"})
        QVERIFY2(log.contains(line), qPrintable(line + " in\n" + log.join('\n')));
}

// A slot larger than a WAV file can count goes on in a next file, cut on a
// whole second, no sample lost or doubled; here the limit is lowered to
// 25 s of two 16-bit channels.
void TestPelWavMerger::continuedPastTheLimit()
{
    const QString a = record(1234, "2017-02-13 10:00:00", 60);
    const QString b = record(1235, "2017-02-13 10:00:00", 60);
    auto m = merger({a, b}, {1234, 1235}, 1);
    // The default is the largest size that the 32-bit length field of a WAV data chunk can hold.
    QCOMPARE(m->outputDataLimit(), qint64(UINT32_MAX));
    // A second of two 16-bit channels at 1000 Hz takes 4000 bytes. This limit is one byte short of
    // 26 seconds, so 25999 whole frames would fit, and the cut has to go back to 25000 to fall on
    // a whole second.
    m->setOutputDataLimit(25 * 4000 + 3999);
    Signals sig(m.get());
    DiagnosticsCapture quiet;
    m->startMerge();
    // The minute is split into 25, 25 and 10 seconds, and each file is named after the second of
    // its first sample.
    const QStringList names {"MERGED_20170213_100000.wav", "MERGED_20170213_100025.wav", "MERGED_20170213_100050.wav"};
    QCOMPARE(sig.events,
        QStringList({"status: Building merge plan...", "status: Starting Merge.", "status: Merging file: " + names[0],
            "status: Continuing in file: " + names[1], "status: Continuing in file: " + names[2], "complete"}));
    QCOMPARE(QDir(m_out->path()).entryList({"*.wav"}), names);
    QByteArray joined;
    for (const QString& name : names)
        joined += soxRaw({m_out->filePath(name)});
    // Joined without their headers, the three parts must equal the merge in one piece, which shows
    // both a lost and a repeated sample at the cuts.
    QVERIFY(joined == soxRaw({a, b}));
    QCOMPARE(run("soxi", {"-s", m_out->filePath(names[1])}), QString("25000"));
    QCOMPARE(run("soxi", {"-s", m_out->filePath(names[2])}), QString("10000"));
    QCOMPARE(infoText(m_out->filePath(names[2]), "ICRD").left(19), QByteArray("2017-02-13T10:00:50"));
    const QStringList log = logLines(m->logFileName());
    // Said before the next file is made.
    const int full = log.indexOf(
        names[0] + " merged: 25000 samples, as many as a WAV file holds; the slot goes on in " + names[1] + ".");
    QVERIFY2(full > 0 && full < log.indexOf("Created file: " + names[1]), qPrintable(log.join('\n')));
    QCOMPARE(log.filter("Created file: ").size(), 3);
    QCOMPARE(log.mid(log.size() - 2), QStringList({names[2] + " merged.", "Merge Complete!"}));
}

void TestPelWavMerger::plantedNames_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a file") << "link";
    QTest::newRow("dangling link") << "dangling";
    QTest::newRow("fifo") << "fifo";
}

// Names anyone can guess, planted in the output folder: the log and the
// merged file are created new beside them and nothing is written through.
void TestPelWavMerger::plantedNames()
{
    QFETCH(QString, kind);
    const QString a = record(1234, "2017-02-13 10:00:00", 2);
    const QString victim = m_in->filePath("victim.txt");
    {
        QFile f(victim);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("VICTIM DATA: precious");
    }
    QStringList planted {"MERGED_20170213_100000.wav"};
    // The log's name holds the second in which the merge starts, which the test can't know
    // beforehand. Names from one second back to 30 seconds ahead are taken, so the merge has to
    // start within that time for the check on "_2.txt" to hold.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Every second the merge can start in.
    for (qint64 t = now - 1; t <= now + 30; ++t)
        planted << QString::fromStdString(NevUtil::dateTimeFname("MERGELOG_", time_t(t))) + ".txt";
    for (const QString& name : qAsConst(planted)) {
        const QString path = m_out->filePath(name);
        // A plain open for writing would wait on a pipe without a reader, and through a dangling
        // link it would create the file that the link points to.
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
        else
            QVERIFY(QFile::link(kind == "link" ? victim : m_in->filePath("nowhere"), path));
    }
    auto m = merger({a}, {1234}, 1);
    Signals sig(m.get());
    DiagnosticsCapture quiet;
    m->startMerge();
    QCOMPARE(sig.events.last(), QString("complete"));
    QVERIFY(m->logFileName().endsWith("_2.txt"));
    // isFile() follows links and is true for a link to a regular file too, so the second condition
    // is what shows that the log is a file of its own.
    QVERIFY(QFileInfo(m->logFileName()).isFile() && !QFileInfo(m->logFileName()).isSymLink());
    const QStringList log = logLines(m->logFileName());
    QVERIFY(log.contains("Created file: MERGED_20170213_100000_2.wav"));
    // The log itself begins by naming the path it could not have, so a user who looks for the
    // usual name can tell why there is a number.
    QVERIFY(log.first().startsWith("Note: " + m_out->path() + "/MERGELOG_"));
    QVERIFY(soxRaw({m_out->filePath("MERGED_20170213_100000_2.wav")}) == soxRaw({a}));
    QFile f(victim);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("VICTIM DATA: precious"));
    // If something had been written through the dangling link, its target would now exist.
    QVERIFY(!QFile::exists(m_in->filePath("nowhere")));
}

void TestPelWavMerger::logCannotBeCreated()
{
    const QString a = record(1234, "2017-02-13 10:00:00", 2);
    auto m = merger({a}, {1234}, 1);
    // Replaces the folder set by merger() with one that does not exist. The merger must not create
    // it, which the last check of this test confirms.
    m->setOutputDir(m_out->filePath("gone"));
    Signals sig(m.get());
    m->startMerge();
    // Without a log nothing is begun: the failure is the only signal, with no status before it and
    // no "complete" after it, unlike in noUsableFile().
    QCOMPARE(sig.events.size(), 1);
    QVERIFY2(sig.events[0].startsWith("failed: Cannot create the merge log " + m_out->filePath("gone") + "/MERGELOG_"),
        qPrintable(sig.events[0]));
    QCOMPARE(m->logFileName(), QString());
    QVERIFY(QDir(m_out->path()).isEmpty());
}

void TestPelWavMerger::shortInputStillGivesItsFile()
{
    // The headers promise a minute; the first slot's files hold 40 s. Its
    // output is closed short, and the next slot still gets its own file.
    WavFixture f;
    f.dir = m_in->path().toStdString();
    f.rate = 1000;
    f.bits = 16;
    f.frames = 40000;
    // The header declares more than is written, so the plan counts on a minute where there are
    // only 40 seconds. The serial is left at the fixture's default, which has to be 1234 for this
    // file to reach the only channel.
    f.declaredFrames = 60000;
    f.start = utc("2017-02-13 10:00:00").toSecsSinceEpoch();
    QVERIFY(f.write());
    const QString a = QString::fromStdString(f.path());
    const QString b = record(1234, "2017-02-13 10:01:00", 60);
    auto m = merger({a, b}, {1234}, 1);
    Signals sig(m.get());
    DiagnosticsCapture quiet;
    m->startMerge();
    QCOMPARE(sig.events.last(), QString("complete"));
    // No other channel has samples after 40 seconds, so the output ends there and is not filled
    // with silence, unlike in truncatedInput(), where a second recorder runs on.
    QCOMPARE(run("soxi", {"-s", m_out->filePath("MERGED_20170213_100000.wav")}), QString("40000"));
    QCOMPARE(run("soxi", {"-s", m_out->filePath("MERGED_20170213_100100.wav")}), QString("60000"));
}

void TestPelWavMerger::abort()
{
    const QString a = record(1234, "2017-02-13 10:00:00", 60);
    const QString b = record(1234, "2017-02-13 10:01:00", 60);
    auto m = merger({a, b}, {1234}, 1);
    Signals sig(m.get());
    // The first time the merger lets events through, a user aborts.
    connect(m.get(), &PelWavMerger::mergeStatusMsg, this, [&m](const QString& s) {
        // Only the status for the output file arms the timer, so the abort comes once the merge is
        // under way. A timer of zero waits for the event loop: the call is made when the merger
        // next handles events, which is after its first pass of 4096 samples.
        if (s.startsWith("Merging file: "))
            QTimer::singleShot(0, m.get(), [&m] { m->abortMerge(); });
    });
    DiagnosticsCapture quiet;
    m->startMerge();
    // "aborted" takes the place of "complete", and exactly one of them ends the list.
    QCOMPARE(sig.events,
        QStringList({"status: Building merge plan...", "status: Starting Merge.",
            "status: Merging file: MERGED_20170213_100000.wav", "aborted"}));
    const QStringList log = logLines(m->logFileName());
    // Not "merged.": the file holds a part of its slot.
    QCOMPARE(log.mid(log.size() - 3),
        QStringList({"Created file: MERGED_20170213_100000.wav",
            "MERGED_20170213_100000.wav is incomplete: the merge was aborted after 4096 of 60000 samples.",
            "Merge Aborted!"}));
    // What was merged before the abort is a valid, shorter file.
    const QString out = m_out->filePath("MERGED_20170213_100000.wav");
    QCOMPARE(run("soxi", {"-s", out}), QString("4096"));
    QVERIFY(run("sndfile-info", {out}).contains(QRegularExpression("Frames\\s*:\\s*4096\\b")));
    QVERIFY(soxRaw({out}) == soxRaw({a}).left(4096 * 2));
    // The second recording has a slot of its own, which must not be started after the abort.
    QVERIFY(!QFile::exists(m_out->filePath("MERGED_20170213_100100.wav")));
}

void TestPelWavMerger::fullFileSystem()
{
    SmallTmpfs fs(256);
    if (!fs.ok())
        QSKIP(qPrintable("no small file system: " + fs.error()));
    const QString a = record(1234, "2017-02-13 10:00:00", 60, 1000, 24);
    const QString b = record(1235, "2017-02-13 10:00:00", 60, 1000, 24);
    auto m = merger({a, b}, {1234, 1235}, 1);
    // The log goes to the same small file system as the samples, so it is created there while
    // there is still room.
    m->setOutputDir(fs.path());
    Signals sig(m.get());
    DiagnosticsCapture quiet;
    m->startMerge();
    // The samples would need 60000 frames of 6 bytes, 360000 bytes in all, and the space runs out
    // on the way. This failure does end the run, so neither "complete" nor "aborted" may follow.
    QCOMPARE(sig.events.last(), QString("failed: Failed to write wav data." + advice));
    QVERIFY(!sig.events.contains("complete"));
    QVERIFY(!sig.events.contains("aborted"));
    const QStringList log = logLines(m->logFileName());
    QVERIFY(!log.contains("Merge Complete!"));
    QVERIFY(!log.contains("Merge Aborted!"));

    // The part that fitted is a valid file of whole passes.
    const QString out = fs.path() + "/MERGED_20170213_100000.wav";
    const int frames = run("soxi", {"-s", out}).toInt();
    QVERIFY(frames > 0);
    QVERIFY(frames < 60000);
    // Samples are written in passes of 4096 frames. A pass that did not fit must not count in the
    // header, or the file would declare samples that are only partly there.
    QCOMPARE(frames % 4096, 0);
    QCOMPARE(run("soxi", {"-c", out}), QString("2"));
    QVERIFY(
        run("sndfile-info", {out}).contains(QRegularExpression("Frames\\s*:\\s*" + QString::number(frames) + "\\b")));
    QVERIFY(soxRaw({out}) == soxRaw({a, b}).left(frames * 6));
}

void TestPelWavMerger::fileNameParts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<int>("serial");
    QTest::newRow("recorder name") << "REC1234_20170213_153320" << utc("2017-02-13 15:33:20") << 1234;
    QTest::newRow("longer first part") << "HYDROPHONE0042_20200101_000000" << utc("2020-01-01 00:00:00") << 42;
    QTest::newRow("no date") << "REC1234" << QDateTime() << 1234;
    // Hour 25 and minute 60 have the right number of digits but are no time. The result is an
    // invalid date and not one carried over into the next day, and the serial is still found.
    QTest::newRow("bad time") << "REC1234_20170213_256000" << QDateTime() << 1234;
    // Zero stands for a name without a serial. The date is read all the same, so the two parts do
    // not depend on each other.
    QTest::newRow("no serial") << "_20170213_153320" << utc("2017-02-13 15:33:20") << 0;
    // What the logger names with a prefix that holds or ends in "_".
    QTest::newRow("prefix with an underscore") << "SITE_7_20170213_153320" << utc("2017-02-13 15:33:20") << 0;
    // The number that a writer adds to a taken name comes after the time and must not keep the
    // date from being found.
    QTest::newRow("second file of a slot") << "MERGED_20170213_153320_2" << utc("2017-02-13 15:33:20") << 0;
    QTest::newRow("prefix ending in an underscore") << "SITE7__20170213_153320" << utc("2017-02-13 15:33:20") << 0;
}

void TestPelWavMerger::fileNameParts()
{
    QFETCH(QString, name);
    QFETCH(QDateTime, start);
    QFETCH(int, serial);
    const QDateTime got = PelWavMerger::datetimeFromFname(name);
    QCOMPARE(got.isValid(), start.isValid());
    if (start.isValid()) {
        QCOMPARE(got, start);
        // Two times are equal when they mean the same instant, whatever their zone. A local time
        // could pass the comparison above, so the zone is checked by itself.
        QCOMPARE(got.timeSpec(), Qt::UTC);
    }
    QCOMPARE(int(PelWavMerger::serialFromFname(name)), serial);
}

void TestPelWavMerger::channelMap()
{
    PelWavMerger m;
    m.setChannels({1235, 1234, 1235});
    QCOMPARE(m.getChannels(), QList<quint16>({1235, 1234, 1235}));
    // Channels count from 1, and 0 means that the device has none. A serial listed twice gives its
    // first place, here 1 and not 3.
    QCOMPARE(int(m.deviceChannel(1235)), 1);
    QCOMPARE(int(m.deviceChannel(1234)), 2);
    QCOMPARE(int(m.deviceChannel(9)), 0);
    m.setChannelDevice(1, 7);
    // A channel past the end adds one entry and leaves no gap: asked for 9 in a list of three, the
    // device becomes channel 4. The call before it replaced the first 1235, so that serial is now
    // found at 3.
    m.setChannelDevice(9, 8);
    QCOMPARE(m.getChannels(), QList<quint16>({7, 1234, 1235, 8}));
    QCOMPARE(int(m.deviceChannel(1235)), 3);
    m.addFile("x.wav");
    // The list takes a name twice and takes one that does not exist. Both are noticed only when
    // the plan is built in startMerge().
    m.addFile("x.wav");
    QCOMPARE(m.numFiles(), 2);
    m.removeFile("x.wav"); // nothing open: the list of names stays
    QCOMPARE(m.fileList(), QStringList({"x.wav", "x.wav"}));
}

// Gives the tests an application object without a window system. The event loop behind it is what
// the zero timer in abort() relies on.
QTEST_GUILESS_MAIN(TestPelWavMerger)
#include "tst_pelwavmerger.moc"
