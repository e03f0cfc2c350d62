// SPDX-License-Identifier: MIT
#include "diagnosticscapture.h"
#include "pelwavdatachunk.h"
#include "pelwavfmtdata.h"
#include "pelwavinfodatahf.h"
#include "pelwavinfodatahci.h"
#include "pelwavsetupdata.h"
#include "pelwavwriter.h"
#include "smalltmpfs.h"
#include "wavtestutil.h"

#include <QtTest>

#include <cmath>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Copies the bytes instead of casting the pointer, because the offset need not be aligned. The
// host's byte order is used, so the result is right on a little-endian machine. The caller must
// make sure that four bytes follow the offset.
quint32 u32At(const QByteArray& bytes, int offset)
{
    quint32 v = 0;
    memcpy(&v, bytes.constData() + offset, 4);
    return v;
}

quint16 u16At(const QByteArray& bytes, int offset)
{
    quint16 v = 0;
    memcpy(&v, bytes.constData() + offset, 2);
    return v;
}

// A file that cannot be opened gives an empty array. checkLayout then fails on its first
// comparison and returns before it reads at any offset.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Drives one writer the way its owners do: each record is dispatched
// until some state consumes it.
class Feeder
{
public:
    Feeder(int maxLength, const QString& dir)
        : writer(unsigned(maxLength), dir.toStdString())
    { }

    // A state may react to a record by changing state without consuming it, and the next state
    // then gets the same record. Eight rounds are the limit, so a record that nobody takes fails
    // the test instead of hanging it. A null record is allowed. QVERIFY2 leaves only this
    // function; the calling test runs on but counts as failed.
    void send(PelWavEventData* record)
    {
        WavStreamEvent ev(record);
        for (int i = 0; i < 8 && !ev.handled; ++i)
            writer.dispatch(&ev);
        QVERIFY2(ev.handled, "no state consumed the record");
    }

    void info(quint64 seq, const QString& name, int channels = 1)
    {
        PelWavInfoDataHCI rec {uint8_t(channels)};
        rec.setNumChannels(uint8_t(channels));
        rec.setFilename(name.toStdString());
        rec.setCreator("PelWavLoggerV0  ");
        rec.setTime(1487000000);
        rec.setSeqNum(seq);
        for (int k = 1; k <= channels; ++k) {
            rec.setDeviceType(5, uint8_t(k));
            rec.setSerialNo(uint16_t(1233 + k), uint8_t(k));
        }
        infoSize = rec.serializedSize();
        send(&rec);
    }

    void setup(quint32 rate = 48000, int bits = 24, int gain = 0, bool bigEndian = true)
    {
        PelWavSetupData rec;
        rec.setSampleRate(rate);
        rec.setBitDepth(uint8_t(bits));
        rec.setGain(int16_t(gain));
        rec.setBigEndian(bigEndian);
        send(&rec);
    }

    // Frames of a counter pattern, so that the file shows which got in.
    void data(int frames, int channels = 1, int bits = 24)
    {
        QByteArray bytes(frames * channels * bits / 8, '\0');
        // The counter runs on across chunks and wraps at 256. Dropped chunks advance it as well,
        // so the first byte in a file tells how many bytes were sent before it.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(sent + i);
        sent += bytes.size();
        PelWavDataChunk rec;
        rec.setBitDepth(uint8_t(bits));
        rec.setNumChannels(uint8_t(channels));
        rec.setNumSamples(uint16_t(frames));
        rec.setData(reinterpret_cast<uint8_t*>(bytes.data()));
        // The record and its bytes are gone when this function returns, so the writer has to copy
        // any samples it holds back.
        send(&rec);
    }

    PelWavWriter writer;
    size_t infoSize = 0;
    qint64 sent = 0;
};

// The layout of a finished file written by the writer.
void checkLayout(const QByteArray& file, int infoSize, int channels, int rate, int bits, int dataSize)
{
    QCOMPARE(file.left(4), QByteArray("RIFF"));
    // The RIFF size leaves out its own 8-byte header: the file has 52 + infoSize + dataSize bytes,
    // and 52 - 8 = 44.
    QCOMPARE(u32At(file, 4), quint32(dataSize + infoSize + 44));
    QCOMPARE(file.mid(8, 8), QByteArray("WAVELIST"));
    QCOMPARE(u32At(file, 16), quint32(infoSize));
    // The fmt chunk follows 12 bytes of RIFF header, 8 bytes of LIST header and the INFO block.
    const int fmt = 20 + infoSize;
    QCOMPARE(file.mid(fmt, 4), QByteArray("fmt "));
    QCOMPARE(u32At(file, fmt + 4), 16u);
    // Format code 1 is uncompressed PCM.
    QCOMPARE(u16At(file, fmt + 8), quint16(1));
    QCOMPARE(u16At(file, fmt + 10), quint16(channels));
    QCOMPARE(u32At(file, fmt + 12), quint32(rate));
    QCOMPARE(u32At(file, fmt + 16), quint32(rate * channels * (bits / 8)));
    QCOMPARE(u16At(file, fmt + 20), quint16(channels * (bits / 8)));
    QCOMPARE(u16At(file, fmt + 22), quint16(bits));
    QCOMPARE(file.mid(fmt + 24, 4), QByteArray("data"));
    QCOMPARE(u32At(file, fmt + 28), quint32(dataSize));
    // 52 is 20 bytes before the INFO block, 24 for the fmt chunk and 8 for the data header. The
    // exact size also rules out a pad byte or claimed space left at the end.
    QCOMPARE(file.size(), 52 + infoSize + dataSize);
}

} // namespace

class TestPelWavWriter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void rollover_data();
    void rollover();
    void setupChange_data();
    void setupChange();
    void dataMiss_data();
    void dataMiss();
    void channelCountChangeClosesFile();
    void oddDataSizeHasNoPad();
    void recordsBeforeInfoAreDropped();
    void otherRecordsAreIgnored_data();
    void otherRecordsAreIgnored();
    void missingDirectory();
    void existingFilesAreKept();
    void ninetyNineFilesInOneSecond();
    void errorStrings_data();
    void errorStrings();
    void failedFinishIsReported();
    void fullFileSystemKeepsWhatWasWritten();
    void sizesNeverPassFourGiB();
    void sizesFollowEverySecond();
    void removedFolderIsNoticed();
    void claimedSpaceIsGivenBack();
    void lengthWithoutFormat();
    void samplesAreStoredLittleEndian_data();
    void samplesAreStoredLittleEndian();
    void fullFileGoesOnInTheNext_data();
    void fullFileGoesOnInTheNext();
    void implausibleFormatsAreRefused_data();
    void implausibleFormatsAreRefused();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before every test function and every data row, so each starts with an empty
// folder; the reset deletes the previous one.
void TestPelWavWriter::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestPelWavWriter::rollover_data()
{
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("chunkFrames");
    QTest::addColumn<int>("chunksInFile");

    // Ten one-second chunks: the tenth completes second 10 and closes.
    QTest::newRow("10 s of 1 s chunks") << 10 << 48000 << 48000 << 10;
    // 2000 frames do not divide 8000: the file takes one chunk past 3 s.
    QTest::newRow("3 s of 2000-frame chunks at 7 kHz") << 3 << 7000 << 2000 << 11;
    // The one chunk lasts five seconds in a file of one second: a chunk is written whole and never
    // split at the limit.
    QTest::newRow("1 s of one big chunk") << 1 << 1000 << 5000 << 1;
}

void TestPelWavWriter::rollover()
{
    QFETCH(int, maxLength);
    QFETCH(int, rate);
    QFETCH(int, chunkFrames);
    QFETCH(int, chunksInFile);
    DiagnosticsCapture out;
    Feeder f(maxLength, m_dir->path());
    f.info(0, "first");
    f.setup(quint32(rate), 24);
    for (int i = 0; i < chunksInFile - 1; ++i) {
        f.data(chunkFrames);
        QVERIFY(f.writer.isFileOpen());
    }
    f.data(chunkFrames);
    QVERIFY(!f.writer.isFileOpen());
    const int dataSize = chunksInFile * chunkFrames * 3;
    QCOMPARE(int(f.writer.dataWritten()), dataSize);
    QCOMPARE(int(f.writer.length()), dataSize / (3 * rate));
    QVERIFY(int(f.writer.length()) >= maxLength);

    const QString first = m_dir->filePath("first.wav");
    QByteArray file = readAll(first);
    checkLayout(file, int(f.infoSize), 1, rate, 24, dataSize);
    QCOMPARE(int(f.writer.riffChunkSize()), dataSize + int(f.infoSize) + 44);

    // Samples between the rollover and the next INFO record are dropped.
    f.data(chunkFrames);
    QCOMPARE(readAll(first), file);
    QVERIFY(!QFile::exists(m_dir->filePath("second.wav")));

    f.info(quint64(rate) * 99, "second");
    f.setup(quint32(rate), 24);
    f.data(10);
    f.writer.finishFile();
    file = readAll(m_dir->filePath("second.wav"));
    checkLayout(file, int(f.infoSize), 1, rate, 24, 30);
    // The second file starts with the bytes sent after the dropped chunk.
    QCOMPARE(quint8(file.at(52 + int(f.infoSize))), quint8((chunksInFile + 1) * chunkFrames * 3));
    QCOMPARE(out.lines(),
        QStringList({"Opening file: first.wav", "closing file", "Opening file: second.wav", "closing file"}));
}

void TestPelWavWriter::setupChange_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("gain");
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<bool>("changed");
    QTest::newRow("same setup") << 8000 << 16 << 3 << true << false;
    QTest::newRow("other gain") << 8000 << 16 << 4 << true << true;
    QTest::newRow("other rate") << 16000 << 16 << 3 << true << true;
    QTest::newRow("other depth") << 8000 << 24 << 3 << true << true;
    QTest::newRow("other byte order") << 8000 << 16 << 3 << false << true;
}

void TestPelWavWriter::setupChange()
{
    QFETCH(int, rate);
    QFETCH(int, bits);
    QFETCH(int, gain);
    QFETCH(bool, bigEndian);
    QFETCH(bool, changed);
    DiagnosticsCapture out;
    Feeder f(60, m_dir->path());
    f.info(0, "rec");
    f.setup(8000, 16, 3, true);
    f.data(100, 1, 16);
    // Repeats the setup in the middle of the file. Only a record that differs in rate, depth, gain
    // or byte order counts as a change, and the file is still open right after it.
    f.setup(quint32(rate), bits, gain, bigEndian);
    QVERIFY(f.writer.isFileOpen());
    // After a change the next event is spent on closing the file.
    f.data(100, 1, 16);
    QCOMPARE(f.writer.isFileOpen(), !changed);
    f.writer.finishFile();
    // A change costs the second chunk: the event that closes the file is consumed and its samples
    // are dropped, leaving 200 of 400 bytes. The header keeps the first setup, 8000 Hz and 16
    // bits.
    checkLayout(readAll(m_dir->filePath("rec.wav")), int(f.infoSize), 1, 8000, 16, changed ? 200 : 400);
    QCOMPARE(out.lines().contains("------------------ Setup change! ------------------"), changed);
}

void TestPelWavWriter::dataMiss_data()
{
    // The step is the distance from the first INFO record's sequence number. The only one that
    // fits is 48000, one second of samples at the default rate of Feeder::setup; a single sample
    // less already counts as a gap.
    QTest::addColumn<qint64>("step");
    QTest::addColumn<bool>("missed");
    QTest::newRow("one second later") << qint64(48000) << false;
    QTest::newRow("two seconds later") << qint64(96000) << true;
    QTest::newRow("one sample short") << qint64(47999) << true;
    QTest::newRow("same second again") << qint64(0) << true;
    QTest::newRow("backwards") << qint64(-48000) << true;
}

void TestPelWavWriter::dataMiss()
{
    QFETCH(qint64, step);
    QFETCH(bool, missed);
    DiagnosticsCapture out;
    Feeder f(60, m_dir->path());
    f.info(480000, "rec");
    f.setup();
    f.data(48000);
    f.info(quint64(480000 + step), "later");
    QCOMPARE(f.writer.isFileOpen(), !missed);
    QCOMPARE(out.lines().contains("------------------ Data miss! ------------------"), missed);
    // The INFO record that revealed the gap opens nothing; the next one does.
    QVERIFY(!QFile::exists(m_dir->filePath("later.wav")));
    f.data(10);
    f.info(quint64(480000 + step + 48000), "next");
    f.setup();
    f.data(10);
    f.writer.finishFile();
    QCOMPARE(QFile::exists(m_dir->filePath("next.wav")), missed);
    checkLayout(readAll(m_dir->filePath("rec.wav")), int(f.infoSize), 1, 48000, 24, missed ? 144000 : 144000 + 60);
}

void TestPelWavWriter::channelCountChangeClosesFile()
{
    DiagnosticsCapture out;
    Feeder f(60, m_dir->path());
    f.info(0, "mono");
    f.setup(8000, 16);
    f.data(10, 1, 16);
    // Two channels arrive in a file opened for one. The chunk's 40 bytes still go in after the
    // first 20, the file closes, and the header goes on saying one channel.
    f.data(10, 2, 16);
    QVERIFY(!f.writer.isFileOpen());
    // The odd chunk itself is kept.
    checkLayout(readAll(m_dir->filePath("mono.wav")), int(f.infoSize), 1, 8000, 16, 20 + 40);
}

void TestPelWavWriter::oddDataSizeHasNoPad()
{
    DiagnosticsCapture out;
    Feeder f(60, m_dir->path());
    f.info(0, "odd");
    f.setup(8000, 24);
    // Seven frames of three bytes make 21, an odd size. The file is expected to end right after
    // them, with the size fields counting no extra byte.
    f.data(7);
    f.writer.finishFile();
    const QByteArray file = readAll(m_dir->filePath("odd.wav"));
    checkLayout(file, int(f.infoSize), 1, 8000, 24, 21);
    QCOMPARE(file.size() % 2, (52 + int(f.infoSize) + 21) % 2);
}

void TestPelWavWriter::recordsBeforeInfoAreDropped()
{
    DiagnosticsCapture out;
    Feeder f(60, m_dir->path());
    // Setup and data are consumed, as send verifies, but without an INFO record there is no file
    // name and nothing is created.
    f.setup();
    f.data(10);
    QVERIFY(!f.writer.isFileOpen());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList());
    // A stray record between INFO and setup changes nothing.
    f.info(0, "rec");
    // These 24-bit samples come before the format is known and are dropped, so the file holds only
    // the 5 * 2 = 10 bytes sent after the setup.
    f.data(10);
    f.setup(8000, 16);
    f.data(5, 1, 16);
    f.writer.finishFile();
    checkLayout(readAll(m_dir->filePath("rec.wav")), int(f.infoSize), 1, 8000, 16, 10);
    QCOMPARE(f.writer.errorCode(), WavErrNone);
}

namespace {
// A record of a kind the writer does not take.
class ForeignRecord : public PelWavEventData
{ };
} // namespace

void TestPelWavWriter::otherRecordsAreIgnored_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("stage");
    // Stage 0: before the first INFO record; 1: between INFO and setup;
    // 2: among the samples.
    for (const char* kind : {"device INFO", "fmt", "foreign", "none"})
        for (int stage = 0; stage <= 2; ++stage)
            QTest::addRow("%s at stage %d", kind, stage) << QString(kind) << stage;
}

// Only the logger's own INFO records, setup records and data chunks mean
// anything to the writer; every other record is consumed and changes
// nothing, whatever state it meets.
void TestPelWavWriter::otherRecordsAreIgnored()
{
    QFETCH(QString, kind);
    QFETCH(int, stage);
    DiagnosticsCapture out;
    Feeder f(60, m_dir->path());
    PelWavInfoDataHF device;
    device.setFilename("device");
    device.setSeqNum(8000);
    PelWavFmtData fmt;
    fmt.setNumChannels(2);
    ForeignRecord foreign;
    PelWavEventData* other = kind == "device INFO" ? static_cast<PelWavEventData*>(&device)
        : kind == "fmt"                            ? static_cast<PelWavEventData*>(&fmt)
        : kind == "foreign"                        ? static_cast<PelWavEventData*>(&foreign)
                                                   : nullptr;
    auto stray = [&] {
        f.send(other);
        f.send(other);
    };
    if (stage == 0)
        stray();
    QVERIFY(!f.writer.isFileOpen());
    f.info(0, "rec");
    const int infoSize = int(f.infoSize);
    if (stage == 1)
        stray();
    f.setup(8000, 16);
    f.data(8000, 1, 16);
    if (stage == 2)
        stray();
    f.info(8000, "rec");
    f.data(5, 1, 16);
    QVERIFY(f.writer.isFileOpen());
    f.writer.finishFile();
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList {"rec.wav"});
    checkLayout(readAll(m_dir->filePath("rec.wav")), infoSize, 1, 8000, 16, 16010);
    QCOMPARE(f.writer.errorCode(), WavErrNone);
}

void TestPelWavWriter::missingDirectory()
{
    DiagnosticsCapture out;
    Feeder f(60, m_dir->filePath("nowhere"));
    f.info(0, "rec");
    // The file is opened as soon as the INFO record arrives, so a missing folder shows here
    // already. Each later step that fails replaces the code with its own: INFO, then fmt, then
    // data.
    QCOMPARE(f.writer.errorCode(), WavErrInfo);
    f.setup();
    QCOMPARE(f.writer.errorCode(), WavErrFmt);
    f.data(10);
    QCOMPARE(f.writer.errorCode(), WavErrData);
    f.data(10);
    // One line for each of the two data chunks; the failed INFO and setup records print no such
    // line.
    QCOMPARE(out.lines().count("DISK WRITE ERROR!!!"), 2);
    QVERIFY(!QFileInfo::exists(m_dir->filePath("nowhere")));
    // Errors stay until cleared.
    f.writer.finishFile();
    QCOMPARE(f.writer.errorCode(), WavErrData);
    f.writer.clearErr();
    QCOMPARE(f.writer.errorCode(), WavErrNone);
}

void TestPelWavWriter::existingFilesAreKept()
{
    // A recording of the same second is there already, and then its
    // numbered successor: neither is touched.
    DiagnosticsCapture out;
    QFile old(m_dir->filePath("rec.wav"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("earlier recording");
    old.close();
    Feeder f(60, m_dir->path());
    for (const char* expected : {"rec_2.wav", "rec_3.wav"}) {
        f.info(0, "rec");
        f.setup(8000, 16);
        f.data(100, 1, 16);
        QCOMPARE(QString::fromStdString(f.writer.outputFileName()), QString(expected));
        f.writer.reset();
        QCOMPARE(f.writer.errorCode(), WavErrNone);
        checkLayout(readAll(m_dir->filePath(expected)), int(f.infoSize), 1, 8000, 16, 200);
    }
    QCOMPARE(readAll(old.fileName()), QByteArray("earlier recording"));
    QCOMPARE(out.lines(),
        QStringList({"Opening file: rec_2.wav", "closing file", "Opening file: rec_3.wav", "closing file"}));
}

// The names of one second run out at _99: the 99th file is made, the next
// is refused and nothing is overwritten.
void TestPelWavWriter::ninetyNineFilesInOneSecond()
{
    DiagnosticsCapture out;
    QStringList earlier {QStringLiteral("rec.wav")};
    for (int n = 2; n < 99; ++n)
        earlier << QStringLiteral("rec_%1.wav").arg(n);
    for (const QString& name : earlier) {
        QFile f(m_dir->filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(name.toUtf8());
    }
    Feeder f(60, m_dir->path());
    f.info(0, "rec");
    f.setup(8000, 16);
    f.data(100, 1, 16);
    QCOMPARE(f.writer.errorCode(), WavErrNone);
    QCOMPARE(QString::fromStdString(f.writer.outputFileName()), QString("rec_99.wav"));
    f.writer.reset();
    checkLayout(readAll(m_dir->filePath("rec_99.wav")), int(f.infoSize), 1, 8000, 16, 200);

    // Every name taken is not a full disk, nor a failed header.
    f.info(0, "rec");
    QCOMPARE(f.writer.errorCode(), WavErrNames);
    f.setup(8000, 16);
    QCOMPARE(f.writer.errorCode(), WavErrNames);
    QVERIFY(!f.writer.fileCreated());
    QCOMPARE(f.writer.outputFileName(), std::string("rec.wav"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), earlier.size() + 1);
    for (const QString& name : earlier)
        QCOMPARE(readAll(m_dir->filePath(name)), name.toUtf8());
}

void TestPelWavWriter::errorStrings_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "No Error.";
    QTest::newRow("1") << 1 << "Error opening wav file for writing.";
    QTest::newRow("2") << 2 << "Failed to write header data (INFO).";
    QTest::newRow("3") << 3 << "Failed to write header data (fmt).";
    QTest::newRow("4") << 4 << "Failed to write wav data.";
    QTest::newRow("5") << 5 << "Failed to finish file. RIFF size may be invalid.";
    QTest::newRow("6") << 6 << "Unknown Error.";
    QTest::newRow("7") << 7 << "No free file name: the name and its numbered variants are all taken.";
    QTest::newRow("8") << 8 << "The stream's sample format cannot be stored in a WAV file.";
    QTest::newRow("-1") << -1 << "Unknown Error.";
}

void TestPelWavWriter::errorStrings()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(PelWavWriter::errorStr(WavWriteErr(code))), text);
}

void TestPelWavWriter::failedFinishIsReported()
{
    DiagnosticsCapture out;
    Feeder f(60, m_dir->path());
    f.info(0, "rec");
    f.setup(8000, 16);
    f.data(10, 1, 16);
    f.info(8000, "rec"); // a second later: the samples go to the file
    QCOMPARE(f.writer.errorCode(), WavErrNone);
    // Swap a read-only descriptor in under the writer: its final writes fail.
    const int fd = descriptorOf(m_dir->filePath("rec.wav"));
    QVERIFY(fd >= 0);
    const int readOnly = open("/dev/null", O_RDONLY);
    QVERIFY(dup2(readOnly, fd) == fd);
    close(readOnly);
    f.writer.finishFile();
    QCOMPARE(f.writer.errorCode(), WavErrFinish);
    QCOMPARE(QString::fromStdString(PelWavWriter::errorStr(f.writer.errorCode())),
        QString("Failed to finish file. RIFF size may be invalid."));
    QVERIFY(!f.writer.isFileOpen());
}

void TestPelWavWriter::fullFileSystemKeepsWhatWasWritten()
{
    SmallTmpfs fs(64);
    if (!fs.ok())
        QSKIP(qPrintable("no small file system: " + fs.error()));
    DiagnosticsCapture out;
    Feeder f(3600, fs.path());
    f.info(0, "full");
    // Kept because every INFO record in the loop replaces infoSize, while the file holds the first
    // one.
    const int infoSize = int(f.infoSize);
    f.setup(8000, 24);
    QCOMPARE(f.writer.errorCode(), WavErrNone);
    // Seconds of eight 1000-frame chunks, each second announced by its INFO
    // record, until the disk is full.
    int chunks = 0;
    // The limit ends the loop after 99 seconds of 24000 bytes even if no error ever comes; the
    // check after the loop then fails.
    for (quint64 second = 1; f.writer.errorCode() == WavErrNone && second < 100; ++second) {
        // The chunk that meets the error is counted too, so chunks is the number sent, not the
        // number stored.
        for (int i = 0; i < 8 && f.writer.errorCode() == WavErrNone; ++i, ++chunks)
            f.data(1000);
        if (f.writer.errorCode() == WavErrNone)
            f.info(second * 8000, "full");
    }
    QCOMPARE(f.writer.errorCode(), WavErrData);
    QVERIFY(chunks > 3);
    const int before = out.lines().count("DISK WRITE ERROR!!!");
    QVERIFY(before >= 1);
    f.data(1000);
    // The error does not block the writer: a further chunk is consumed as well and reports its own
    // loss.
    QCOMPARE(out.lines().count("DISK WRITE ERROR!!!"), before + 1);
    f.writer.finishFile();
    // Finishing succeeds on the full disk, because the code would otherwise have changed to
    // WavErrFinish.
    QCOMPARE(f.writer.errorCode(), WavErrData);
    // What reached the disk is a valid file of whole chunks.
    const QByteArray file = readAll(fs.path() + "/full.wav");
    const int dataSize = int(f.writer.dataWritten());
    QVERIFY(dataSize >= 3000);
    // Less than was sent, yet a multiple of 3000: a chunk that did not fit is not left half
    // written or counted in the sizes.
    QVERIFY(dataSize < chunks * 3000);
    QCOMPARE(dataSize % 3000, 0);
    checkLayout(file, infoSize, 1, 8000, 24, dataSize);
    // The first byte sent was 0, so the byte at position i must be i modulo 256. The step 997 has
    // no factor in common with 256, so the samples checked cover many different values.
    for (int i = 0; i < dataSize; i += 997)
        QCOMPARE(quint8(file.at(52 + infoSize + i)), quint8(i));
}

void TestPelWavWriter::sizesNeverPassFourGiB()
{
    // 255 channels of 32-bit samples up to the true limit. They go to the
    // disk for real: the writer never opens a name that exists, so no link
    // can send them to /dev/null. The chunk that would pass the limit goes
    // into the next file.
    DiagnosticsCapture out;
    PelWavWriter writer(3600 * 24, m_dir->path().toStdString());
    PelWavInfoDataHCI info(255);
    info.setNumChannels(255);
    info.setFilename("big");
    PelWavSetupData setup;
    setup.setSampleRate(1000);
    setup.setBitDepth(32);
    std::vector<uint8_t> bytes(size_t(65535) * 255 * 4);
    PelWavDataChunk chunk;
    chunk.setBitDepth(32);
    chunk.setNumChannels(255);
    chunk.setNumSamples(65535);
    chunk.setData(bytes.data());
    auto send = [&](PelWavEventData* d) {
        WavStreamEvent ev(d);
        while (!ev.handled)
            writer.dispatch(&ev);
    };
    send(&info);
    send(&setup);
    int sent = 0;
    uint32_t before = 0;
    while (writer.continuations() == 0 && sent < 70) {
        before = writer.dataWritten();
        send(&chunk);
        ++sent;
    }
    QCOMPARE(sent, 65);
    QCOMPARE(before, quint32(64u * chunk.dataSize()));
    QVERIFY(quint64(before) + info.serializedSize() + 44 <= 0xFFFFFFFFull);
    QCOMPARE(writer.continuedFrom(), std::string("big.wav"));
    QCOMPARE(writer.outputFileName(), std::string("big_2.wav"));
    QCOMPARE(writer.dataWritten(), chunk.dataSize());
    writer.finishFile();
    QCOMPARE(writer.errorCode(), WavErrNone);
    const QString next = m_dir->filePath("big_2.wav");
    // Its INFO list names the sample it begins at: 64 chunks on.
    QVERIFY(infoText(next, "ICMT").endsWith("Seq # =" + QByteArray::number(64 * 65535)));
    QCOMPARE(QFileInfo(next).size(), qint64(52 + u32At(readAll(next).left(20), 16) + chunk.dataSize()));
    QCOMPARE(QFileInfo(m_dir->filePath("big.wav")).size(), qint64(before) + 52 + qint64(info.serializedSize()));
    QVERIFY(QFile::remove(m_dir->filePath("big.wav")));
    QCOMPARE(run("soxi", {"-s", next}), QString("65535"));
    QVERIFY2(out.lines().contains("big.wav holds the 4 GiB a WAV file can; the samples go on in big_2.wav"),
        qPrintable(out.lines().join('\n')));
}

void TestPelWavWriter::sizesFollowEverySecond()
{
    // What a reader finds at any moment is a valid file: a killed logger
    // leaves all but the last second readable.
    DiagnosticsCapture out;
    Feeder f(60, m_dir->path());
    const QString path = m_dir->filePath("rec.wav");
    f.info(0, "rec");
    const int infoSize = int(f.infoSize);
    f.setup(8000, 16);
    // The file is complete from the setup record on, with a data chunk of size zero.
    checkLayout(readAll(path), infoSize, 1, 8000, 16, 0);
    for (quint64 second = 1; second <= 3; ++second) {
        f.data(3000, 1, 16);
        f.data(5000, 1, 16);
        // The second's samples wait in memory until its end.
        checkLayout(readAll(path), infoSize, 1, 8000, 16, int(second - 1) * 16000);
        // The INFO record of the next second is what sends the waiting samples to the file and
        // brings the sizes up to date: 3000 + 5000 frames, 16000 bytes a second.
        f.info(second * 8000, "rec");
        checkLayout(readAll(path), infoSize, 1, 8000, 16, int(second) * 16000);
    }
    QCOMPARE(f.writer.errorCode(), WavErrNone);
    f.data(10, 1, 16);
    f.writer.finishFile();
    // Finishing also writes the samples of the second that was not yet complete, here ten frames
    // or 20 bytes.
    checkLayout(readAll(path), infoSize, 1, 8000, 16, 3 * 16000 + 20);
}

void TestPelWavWriter::removedFolderIsNoticed()
{
    // Writes into a file whose folder was deleted all succeed; the loss
    // must show at the next second, not when the next file fails to open.
    DiagnosticsCapture out;
    const QString folder = m_dir->filePath("gone");
    QVERIFY(QDir().mkpath(folder));
    Feeder f(3600, folder);
    f.info(0, "rec");
    f.setup(8000, 16);
    f.data(8000, 1, 16);
    f.info(8000, "rec");
    QCOMPARE(f.writer.errorCode(), WavErrNone);
    // On Unix a deleted file lives on as long as a descriptor is open, so writing to it gives no
    // error. The writer has to look for the file itself to notice the loss.
    QVERIFY(QDir(folder).removeRecursively());
    f.data(8000, 1, 16);
    // The samples above raise no error on their own; the check comes with this INFO record.
    f.info(16000, "rec");
    QCOMPARE(f.writer.errorCode(), WavErrData);
    QCOMPARE(out.lines().count("DISK WRITE ERROR!!!"), 1);
    f.writer.finishFile();
    QVERIFY(!f.writer.isFileOpen());
}

void TestPelWavWriter::claimedSpaceIsGivenBack()
{
    // Space is claimed ahead of the samples while a file grows; a file that
    // is closed, whether full or cut short, holds no more than its bytes.
    DiagnosticsCapture out;
    Feeder f(2, m_dir->path());
    auto blocks = [](const QString& path) {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
    };
    f.info(0, "full");
    f.setup(8000, 16);
    f.data(8000, 1, 16);
    f.info(8000, "full");
    const qint64 open = blocks(m_dir->filePath("full.wav"));
    f.data(8000, 1, 16); // the second that fills the file: it closes
    QVERIFY(!f.writer.isFileOpen());
    f.info(16000, "short");
    f.setup(8000, 16);
    f.data(100, 1, 16);
    f.writer.finishFile();
    QCOMPARE(f.writer.errorCode(), WavErrNone);
    if (open < PelWavDiskQueue::ClaimStep)
        qInfo("this file system takes no claims (%lld bytes while open); only the closed files are checked",
            static_cast<long long>(open));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList({"full.wav", "short.wav"}));
    for (const QString name : {"full.wav", "short.wav"}) {
        const QString path = m_dir->filePath(name);
        const qint64 size = QFileInfo(path).size();
        QVERIFY2(size > 0 && blocks(path) <= size + 65536,
            qPrintable(QStringLiteral("%1: %2 bytes on the disk for %3").arg(name).arg(blocks(path)).arg(size)));
    }
}

void TestPelWavWriter::lengthWithoutFormat()
{
    PelWavWriter writer;
    // The length is the data size divided by the bytes per second. Before any setup record that
    // divisor is not known, and the answer has to be 0.
    QCOMPARE(writer.length(), 0u);
    QCOMPARE(writer.maxLength(), 0);
    // Without an INFO block and without data only the fixed 44 bytes of headers are left.
    QCOMPARE(writer.riffChunkSize(), 44u);
    writer.finishFile(); // nothing open: nothing happens
    QCOMPARE(writer.errorCode(), WavErrNone);
}

void TestPelWavWriter::samplesAreStoredLittleEndian_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("frames");
    QTest::addColumn<bool>("bigEndian");
    QTest::newRow("16-bit big-endian") << 16 << 1 << 1000 << true;
    QTest::newRow("24-bit big-endian, 2 channels, odd frames") << 24 << 2 << 1001 << true;
    QTest::newRow("32-bit big-endian") << 32 << 1 << 1000 << true;
    QTest::newRow("16-bit little-endian") << 16 << 1 << 1000 << false;
    QTest::newRow("24-bit little-endian") << 24 << 3 << 999 << false;
    // More than the writer's buffer in one chunk: turned around in pieces.
    QTest::newRow("32-bit big-endian, 3 MB chunk") << 32 << 255 << 3000 << true;
    QTest::newRow("24-bit big-endian, 2.3 MB chunk") << 24 << 255 << 3000 << true;
}

// Whatever order a chunk brings, the file holds each sample's value
// little-endian, and its header says so.
void TestPelWavWriter::samplesAreStoredLittleEndian()
{
    QFETCH(int, bits);
    QFETCH(int, channels);
    QFETCH(int, frames);
    QFETCH(bool, bigEndian);
    DiagnosticsCapture out;
    const int width = bits / 8;
    const qint64 samples = qint64(frames) * channels;
    // Every byte of a sample differs, so a byte out of place shows.
    auto value = [bits](qint64 i) { return quint32(0x81428303u + quint32(i) * 0x01030507u) >> (32 - bits); };
    QByteArray bytes(int(samples * width), '\0');
    for (qint64 i = 0; i < samples; ++i) {
        for (int b = 0; b < width; ++b) {
            const int at = bigEndian ? width - 1 - b : b;
            bytes[int(i * width + at)] = char(value(i) >> (8 * b));
        }
    }
    Feeder f(3600, m_dir->path());
    f.info(0, "order", channels);
    f.setup(48000, bits, 0, bigEndian);
    PelWavDataChunk rec;
    rec.setBitDepth(uint8_t(bits));
    rec.setNumChannels(uint8_t(channels));
    rec.setNumSamples(uint16_t(frames));
    rec.setBigEndian(bigEndian);
    rec.setData(reinterpret_cast<uint8_t*>(bytes.data()));
    f.send(&rec);
    f.writer.finishFile();
    QCOMPARE(f.writer.errorCode(), WavErrNone);

    const QByteArray file = readAll(m_dir->filePath("order.wav"));
    checkLayout(file, int(f.infoSize), channels, 48000, bits, bytes.size());
    const auto* p = reinterpret_cast<const uint8_t*>(file.constData()) + 52 + f.infoSize;
    for (qint64 i = 0; i < samples; ++i, p += width) {
        quint32 v = 0;
        for (int b = 0; b < width; ++b)
            v |= quint32(p[b]) << (8 * b);
        if (v != value(i))
            QFAIL(qPrintable(QStringLiteral("sample %1 reads %2, not %3").arg(i).arg(v, 0, 16).arg(value(i), 0, 16)));
    }
}

void TestPelWavWriter::fullFileGoesOnInTheNext_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("limit"); // sample bytes a file may hold
    // Limits that fall inside a chunk, inside a second, and on a chunk.
    QTest::newRow("16-bit, inside a chunk") << 16 << 1 << 10100;
    QTest::newRow("24-bit 2 channels, over a second") << 24 << 2 << 60000;
    QTest::newRow("32-bit, on a chunk's end") << 32 << 1 << 12800;
}

// A file that would grow past the size its fields can count goes on in a
// next file: every sample in one of them, in order, each file saying in
// its INFO list the stream's sample number of its first frame.
void TestPelWavWriter::fullFileGoesOnInTheNext()
{
    QFETCH(int, bits);
    QFETCH(int, channels);
    QFETCH(int, limit);
    DiagnosticsCapture out;
    const int rate = 4000;
    const int frameBytes = bits / 8 * channels;
    Feeder f(3600, m_dir->path());
    f.info(0, "rec", channels);
    const int headerBytes = 44 + int(f.infoSize);
    f.writer.setSizeLimit(quint32(headerBytes + limit));
    f.setup(rate, bits);
    const int seconds = 3;
    for (int s = 0; s < seconds; ++s) {
        if (s > 0)
            f.info(quint64(s) * rate, QStringLiteral("rec_%1").arg(s), channels);
        for (int sent = 0; sent < rate; sent += 100)
            f.data(100, channels, bits);
    }
    f.writer.finishFile();
    QCOMPARE(f.writer.errorCode(), WavErrNone);

    const QStringList files = QDir(m_dir->path()).entryList({"*.wav"}, QDir::Files, QDir::Time | QDir::Reversed);
    // A file holds whole blocks of 100 frames.
    const qint64 fileBytes = limit / (100 * frameBytes) * 100 * frameBytes;
    const int fileCount = int(std::ceil(double(seconds) * rate * frameBytes / double(fileBytes)));
    QCOMPARE(f.writer.continuations(), fileCount - 1);
    QByteArray all;
    QStringList order;
    qint64 frames = 0;
    // Sorted by where in the stream each begins.
    QMap<qint64, QString> byStart;
    for (const QString& name : files) {
        const QByteArray comment = infoText(m_dir->filePath(name), "ICMT");
        const int at = comment.indexOf("Seq # =");
        QVERIFY2(at >= 0, comment.constData());
        byStart.insert(comment.mid(at + 7).trimmed().toLongLong(), name);
    }
    QCOMPARE(byStart.size(), fileCount);
    for (auto it = byStart.cbegin(); it != byStart.cend(); ++it) {
        const QByteArray file = readAll(m_dir->filePath(it.value()));
        const int infoSize = int(u32At(file, 16));
        const int data = int(u32At(file, 20 + infoSize + 28));
        QVERIFY2(u32At(file, 4) <= quint32(headerBytes + limit), qPrintable(it.value()));
        checkLayout(file, infoSize, channels, rate, bits, data);
        QCOMPARE(data % frameBytes, 0);
        QCOMPARE(it.key(), frames);
        frames += data / frameBytes;
        all += file.mid(52 + infoSize);
    }
    QCOMPARE(frames, qint64(seconds) * rate);
    QCOMPARE(all.size(), int(f.sent));
    for (int i = 0; i < all.size(); ++i) {
        if (quint8(all[i]) != quint8(i))
            QFAIL(qPrintable(QStringLiteral("byte %1 of the stream is lost or out of place").arg(i)));
    }
    QCOMPARE(out.lines().filter("the samples go on in").size(), fileCount - 1);
}

void TestPelWavWriter::implausibleFormatsAreRefused_data()
{
    QTest::addColumn<quint32>("rate");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("problem"); // empty: the format is written
    QTest::newRow("0 Hz") << 0u << 24 << 1 << "a sample rate of 0 Hz (the recorders offer 1 to 512000)";
    QTest::newRow("4294967295 Hz") << 4294967295u << 24 << 1
                                   << "a sample rate of 4294967295 Hz (the recorders offer 1 to 512000)";
    QTest::newRow("512001 Hz") << 512001u << 16 << 1 << "a sample rate of 512001 Hz (the recorders offer 1 to 512000)";
    // Format byte 0x7F: 127 bytes a sample, 1016 bits kept in 8.
    QTest::newRow("248 bit") << 48000u << 248 << 1 << "248-bit samples (a file holds 8, 16, 24 or 32)";
    QTest::newRow("12 bit") << 48000u << 12 << 1 << "12-bit samples (a file holds 8, 16, 24 or 32)";
    QTest::newRow("0 bit") << 48000u << 0 << 1 << "0-bit samples (a file holds 8, 16, 24 or 32)";
    // Merged from files of other tools.
    QTest::newRow("8 bit") << 44100u << 8 << 2 << "";
    // 256 channels, kept in 8 bits.
    QTest::newRow("0 channels") << 48000u << 24 << 0 << "0 channels (a file holds 1 to 255)";
    QTest::newRow("largest") << 512000u << 32 << 255 << "";
    QTest::newRow("smallest") << 1u << 16 << 1 << "";
}

// A header that no reader could open is not written: no file at all, and
// an error that says what was wrong.
void TestPelWavWriter::implausibleFormatsAreRefused()
{
    QFETCH(quint32, rate);
    QFETCH(int, bits);
    QFETCH(int, channels);
    QFETCH(QString, problem);
    DiagnosticsCapture out;
    Feeder f(60, m_dir->path());
    f.info(0, "fmt", channels);
    f.setup(rate, bits);
    f.data(10, channels, bits);
    f.writer.finishFile();
    QCOMPARE(QString::fromStdString(PelWavWriter::formatProblem(rate, unsigned(bits), unsigned(channels))), problem);
    if (problem.isEmpty()) {
        QCOMPARE(f.writer.errorCode(), WavErrNone);
        QCOMPARE(run("soxi", {"-r", m_dir->filePath("fmt.wav")}), QString::number(rate));
        return;
    }
    QCOMPARE(f.writer.errorCode(), WavErrFormat);
    QCOMPARE(QString::fromStdString(f.writer.lastFormatProblem()), problem);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList());
    QVERIFY(!f.writer.fileCreated());
}

QTEST_GUILESS_MAIN(TestPelWavWriter)
#include "tst_pelwavwriter.moc"
