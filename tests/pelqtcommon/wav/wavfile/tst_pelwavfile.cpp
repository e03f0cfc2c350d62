// SPDX-License-Identifier: MIT
#include "pelwavfile.h"
#include "pelwavinfodatahf.h"
#include "wavfixture.h"
#include "wavtestutil.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Qt's message handler is a plain function pointer with no room for a capture object, so the
// collected texts have to live at namespace scope.
QStringList g_messages;

// Severity and context are dropped: a warning and a debug line are collected alike, as their text
// only.
void collect(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    g_messages << msg;
}

// Debug output of one call, collected instead of printed.
class MessageCapture
{
public:
    // The handler is installed first and the list cleared after it, so texts left from an earlier
    // capture never mix with this one.
    MessageCapture()
        : m_old(qInstallMessageHandler(collect))
    {
        g_messages.clear();
    }
    // Runs also when a failed QVERIFY returns early from a test, so the previous handler is back
    // before the next test.
    ~MessageCapture() { qInstallMessageHandler(m_old); }
    QStringList messages() const { return g_messages; }

private:
    QtMessageHandler m_old;
};

// Copies the value in the machine's own byte order. On a little-endian machine u32(16) gives 10 00
// 00 00, the order RIFF uses.
QByteArray u32(quint32 v)
{
    return QByteArray(reinterpret_cast<const char*>(&v), 4);
}

QByteArray u16(quint16 v)
{
    return QByteArray(reinterpret_cast<const char*>(&v), 2);
}

// Opening with WriteOnly empties an existing file, so a fixture's file can be replaced by a
// shorter one under the same name.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that can't be opened gives the same empty array as an empty file.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Takes ownership of the raw pointer from getFile; a refused file gives a null pointer. The POSIX
// function of the same name is written ::open in this file.
std::unique_ptr<PelWavFile> open(const QString& path)
{
    return std::unique_ptr<PelWavFile>(PelWavFile::getFile(path));
}

} // namespace

// Each test writes or has a tool write a file into a fresh temporary folder, opens it through
// PelWavFile and compares the result with numbers worked out independently. Qt Test pairs a slot
// with its _data slot by name and runs it once for each row.
class TestPelWavFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void fiveMinuteRecording();
    void lengthIsWholeSeconds_data();
    void lengthIsWholeSeconds();
    void recorderTextsAreRead();
    void formatExtension();
    void missingFile();
    void onlyRegularFilesWithoutWaiting_data();
    void onlyRegularFilesWithoutWaiting();
    void otherWriters_data();
    void otherWriters();
    void truncatedHeader_data();
    void truncatedHeader();
    void truncatedSamplesStillSeek();
    void zeroBytesPerSecond();
    void longInfoListIsRead();
    void badFilesNeverCrash();

private:
    // Owns the folder of the current test; the folder and its files are deleted when the object is
    // replaced or destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    WavFixture fixture(double seconds, unsigned rate = 48000, unsigned bits = 24) const;
};

// Qt Test calls this before each test function and each data row. The new folder is created before
// reset() deletes the old one, so no file carries over.
void TestPelWavFile::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

WavFixture TestPelWavFile::fixture(double seconds, unsigned rate, unsigned bits) const
{
    WavFixture f;
    f.dir = m_dir->path().toStdString();
    f.rate = rate;
    f.bits = bits;
    // Rounded, not truncated: a product such as 300.9 * 1000 may come out just below 300900 in
    // floating point and would lose a frame.
    f.frames = quint64(std::llround(seconds * rate));
    f.signal = WavFixture::Noise;
    return f;
}

void TestPelWavFile::fiveMinuteRecording()
{
    // One second is 48000 frames of 3 bytes, 144000 bytes, so 300 s make 43200000 bytes of
    // samples.
    const WavFixture f = fixture(300);
    QVERIFY(f.write());
    MessageCapture capture;
    auto file = open(QString::fromStdString(f.path()));
    QVERIFY(file);
    QVERIFY(file->isOpen());
    QCOMPARE(file->length(), 300u);
    // The whole list is compared, so an additional message or a changed space fails too.
    QCOMPARE(capture.messages(), QStringList("Data size: 43200000  Bytes per sec: 144000"));
    QCOMPARE(file->dataOffset(), qint64(f.headerSize()));
    QVERIFY(file->seekToSec(10));
    // Ten seconds of 144000 bytes each lie between the first sample and this position.
    QCOMPARE(file->pos(), qint64(f.headerSize()) + 1440000);
    const QByteArray got = file->read(3 * 1000);
    QByteArray expected(3000, '\0');
    // Frame 480000 is 10 s * 48000; the 1000 frames of 3 bytes fill the 3000 bytes just read.
    f.samples(480000, 1000, reinterpret_cast<uint8_t*>(expected.data()));
    QVERIFY(got == expected);
    QVERIFY(file->seekToSec(0));
    // Holds because the samples are the last thing in this file: its size less the sample bytes is
    // where they start.
    QCOMPARE(file->pos(), file->size() - 43200000);
}

void TestPelWavFile::lengthIsWholeSeconds_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("length");
    // 300900 frames of 2 bytes are 601800 bytes; at 2000 bytes per second that is 300.9, and the
    // fraction is dropped.
    QTest::newRow("300.9 s") << 300.9 << 1000 << 16 << 300;
    // Rounding to the nearest second would give 300 here, so this row tells the two apart.
    QTest::newRow("299.99 s") << 299.99 << 1000 << 24 << 299;
    QTest::newRow("empty") << 0.0 << 8000 << 8 << 0;
    QTest::newRow("one 32-bit second") << 1.0 << 96000 << 32 << 1;
}

void TestPelWavFile::lengthIsWholeSeconds()
{
    QFETCH(double, seconds);
    QFETCH(int, rate);
    QFETCH(int, bits);
    QFETCH(int, length);
    const WavFixture f = fixture(seconds, unsigned(rate), unsigned(bits));
    QVERIFY(f.write());
    MessageCapture capture;
    auto file = open(QString::fromStdString(f.path()));
    QVERIFY(file);
    QCOMPARE(int(file->length()), length);
}

void TestPelWavFile::recorderTextsAreRead()
{
    WavFixture f = fixture(1, 1000, 16);
    f.serial = 4321;
    // This is 2020-09-13 12:26:40 UTC, the date and time expected in the file name below.
    f.start = 1600000000;
    f.deviceName = "Hydrel AF";
    f.seqNum = 123456789;
    QVERIFY(f.write());
    auto file = open(QString::fromStdString(f.path()));
    QVERIFY(file);
    // The cast gives null for a missing list or another info type, so it is checked before use.
    auto* info = dynamic_cast<PelWavInfoDataHF*>(file->header()->info());
    QVERIFY(info);
    QCOMPARE(int(info->serialNo(1)), 4321);
    QCOMPARE(int(info->deviceType()), 7);
    QCOMPARE(info->timestamp(), 1600000000);
    QCOMPARE(info->creatorStr(), std::string("RecFw 2.14"));
    QCOMPARE(info->filename(), std::string("REC4321_20200913_122640"));
    QCOMPARE(info->voltsPk(), 3.0f);
    // The cast restores the sign if the value arrives as unsigned 16-bit: 65356 becomes -180.
    QCOMPARE(int(int16_t(info->sensitivity(1))), -180);
    QCOMPARE(int(info->humidity(1)), 457);
    QCOMPARE(int(info->temperature(1)), 219);
    // This is 2^23 - 1, expected although the samples here have 16 bits.
    QCOMPARE(info->maxCount(), 8388607);
    QCOMPARE(info->seqNum(), quint64(123456789));
    const PelWavFmtData* fmt = file->header()->fmt();
    QCOMPARE(int(fmt->numChannels()), 1);
    QCOMPARE(fmt->sampleRate(), 1000u);
    QCOMPARE(int(fmt->bitsPerSamp()), 16);
    QCOMPARE(file->header()->dataSize(), 2000u);
}

void TestPelWavFile::formatExtension()
{
    WavFixture f = fixture(2, 8000, 16);
    // With a longer format chunk the data chunk moves back, so its place must follow from the
    // chunk sizes and not from a fixed header length.
    f.fmtExtension = 2;
    QVERIFY(f.write());
    auto file = open(QString::fromStdString(f.path()));
    QVERIFY(file);
    QCOMPARE(file->header()->dataSize(), 32000u);
    QCOMPARE(file->dataOffset(), qint64(f.headerSize()));
    QVERIFY(file->seekToSec(1));
    QByteArray expected(2, '\0');
    // At 8000 frames per second, frame 8000 is the first one of second 1.
    f.samples(8000, 1, reinterpret_cast<uint8_t*>(expected.data()));
    QCOMPARE(file->read(2), expected);
}

void TestPelWavFile::missingFile()
{
    MessageCapture capture;
    const QString path = m_dir->filePath("nothing.wav");
    QVERIFY(!open(path));
    QCOMPARE(capture.messages(), QStringList("PelWavMerger::readWavHeader: File couldn't be opened: " + path));
}

void TestPelWavFile::onlyRegularFilesWithoutWaiting_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("follow");
    QTest::addColumn<QString>("why"); // empty where the recording opens

    QTest::newRow("fifo") << "fifo" << true << "not a regular file";
    QTest::newRow("link to a fifo") << "link to fifo" << true << "not a regular file";
    QTest::newRow("folder") << "folder" << true << "a folder, not a file";
    QTest::newRow("device") << "device" << true << "not a regular file";
    QTest::newRow("link followed") << "link to recording" << true << "";
    QTest::newRow("link refused") << "link to recording" << false << "a symbolic link, which is not followed here";
    // The link itself is the reason expected here, not the FIFO behind it.
    QTest::newRow("link to a fifo refused") << "link to fifo" << false << "a symbolic link, which is not followed here";
}

// Whatever stands at the name when it is opened, even a FIFO put there
// after the caller looked, is refused at once or read as the recording it
// leads to; a FIFO without a writer never holds the caller.
void TestPelWavFile::onlyRegularFilesWithoutWaiting()
{
    QFETCH(QString, kind);
    QFETCH(bool, follow);
    QFETCH(QString, why);
    WavFixture f = fixture(1.0, 8000, 16);
    QVERIFY(f.write());
    const QString fifo = m_dir->filePath("fifo");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QString path = m_dir->filePath("REC1234_20170213_100000.wav");
    // The FIFO and the device replace the path; a folder or a link is created at it. Both kinds of
    // link end in the last branch.
    if (kind == "fifo")
        path = fifo;
    else if (kind == "device")
        path = "/dev/null";
    else if (kind == "folder")
        QVERIFY(QDir().mkdir(path));
    else
        QVERIFY(QFile::link(kind == "link to fifo" ? fifo : QString::fromStdString(f.path()), path));

    // An open that waited would hold this thread: it runs on one of its own.
    std::atomic<bool> returned {false};
    // The opener thread fills file and said through references; this thread reads them only after
    // join(). Only the flag polled meanwhile needs to be atomic.
    std::unique_ptr<PelWavFile> file;
    QString said;
    // No check that can return may stand between here and join(): destroying a thread that is
    // still joinable ends the whole program.
    std::thread opener([&] {
        file.reset(PelWavFile::getFile(path, &said, follow ? PelWavFile::Links::Follow : PelWavFile::Links::Refuse));
        returned = true;
    });
    const bool atOnce = QTest::qWaitFor([&] { return returned.load(); }, 10000);
    if (!atOnce) {
        // A writer that comes and goes ends the wait, so that the thread ends.
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        // With O_NONBLOCK, opening a FIFO for writing fails at once when nobody is reading, so
        // there may be no descriptor to close.
        if (writer >= 0)
            ::close(writer);
    }
    opener.join();
    // Checked only after the join, so a failure leaves no thread behind.
    QVERIFY2(atOnce, "the open waited for a writer");
    if (!why.isEmpty()) {
        QVERIFY(!file);
        QCOMPARE(said, why);
        return;
    }
    QVERIFY(file);
    QCOMPARE(file->header()->fmt()->sampleRate(), 8000u);
    // Opened without waiting, the samples are then read as from any file.
    QCOMPARE(::fcntl(file->handle(), F_GETFL) & O_NONBLOCK, 0);
    QCOMPARE(file->read(2).size(), 2);
}

// Each row fills just one of the two argument lists, and the test picks the tool by which one it
// is. The byte counts are samples only, without padding.
void TestPelWavFile::otherWriters_data()
{
    // How the file is made: a sox command line, or options of recwav.py.
    QTest::addColumn<QStringList>("soxArgs");
    QTest::addColumn<QStringList>("recwavArgs");
    QTest::addColumn<int>("serial"); // 0: no INFO list
    QTest::addColumn<qint64>("bytes");
    QTest::newRow("sox, 16-bit") << QStringList {"-r", "8000", "-b", "16", "-c", "1"} << QStringList() << 0
                                 << qint64(32000);
    QTest::newRow("sox, 24-bit extensible")
        << QStringList {"-r", "8000", "-b", "24", "-c", "1"} << QStringList() << 0 << qint64(48000);
    QTest::newRow("Python's wave, INFO after the samples")
        << QStringList() << QStringList {"--writer", "wave", "--frames", "2000", "--serial", "77"} << 77
        << qint64(4000);
    QTest::newRow("JUNK before data") << QStringList() << QStringList {"--junk", "28", "--frames", "2000"} << 1234
                                      << qint64(4000);
    // RIFF pads a chunk of odd size with one byte that its size doesn't count; the reader has to
    // step over it to find the next chunk.
    QTest::newRow("odd JUNK before data")
        << QStringList() << QStringList {"--junk", "27", "--frames", "2000"} << 1234 << qint64(4000);
    // 1999 frames of 3 bytes are 5997, an odd number, so a pad byte precedes the INFO list and
    // must not be counted as a sample.
    QTest::newRow("INFO after odd-sized samples")
        << QStringList() << QStringList {"--list-after", "--bits", "24", "--frames", "1999", "--trailer"} << 1234
        << qint64(5997);
    // Here the size in the header is of no use, and the 2000 frames of 2 bytes have to be found
    // from the file itself.
    QTest::newRow("data size left open") << QStringList() << QStringList {"--open-size", "--frames", "2000"} << 1234
                                         << qint64(4000);
}

void TestPelWavFile::otherWriters()
{
    QFETCH(QStringList, soxArgs);
    QFETCH(QStringList, recwavArgs);
    QFETCH(int, serial);
    QFETCH(qint64, bytes);
    const QString path = m_dir->filePath("other.wav");
    if (!soxArgs.isEmpty())
        run("sox", QStringList {"-n"} + soxArgs + QStringList {path, "synth", "2", "sine", "440"});
    else
        QVERIFY(recorderWav(path, recwavArgs));
    QVERIFY(QFile::exists(path));
    MessageCapture capture;
    auto file = open(path);
    QVERIFY(file);
    // 1 is PCM. In an extensible file the format tag itself is another value and the real code
    // stands in the extension, so the extensible row needs that looked up.
    QCOMPARE(int(file->formatCode()), 1);
    QCOMPARE(int(file->header()->fmt()->numChannels()), 1);
    QCOMPARE(file->dataBytes(), bytes);
    // Integer division drops the started second, as length() must.
    QCOMPARE(qint64(file->length()), bytes / file->header()->fmt()->bytesPerSec());
    auto* info = dynamic_cast<PelWavInfoDataHF*>(file->header()->info());
    QCOMPARE(info != nullptr, serial != 0);
    if (info)
        QCOMPARE(int(info->serialNo(1)), serial);

    // The samples as sox reads them, and nothing after them.
    QByteArray theirs;
    run("sox", {path, "-t", "raw", "-"}, &theirs);
    QVERIFY(file->seekToSec(0));
    // The 100 bytes of extra room would let a read run on into a following chunk; the count
    // returned must still stop at the end of the samples.
    QByteArray ours(int(bytes) + 100, '\0');
    QCOMPARE(file->readSamples(ours.data(), ours.size()), bytes);
    QVERIFY(file->atDataEnd());
    ours.truncate(int(bytes));
    QVERIFY(ours == theirs);

    // Read for its header alone: the same facts, and nothing left open.
    QVERIFY(descriptorOf(path) >= 0);
    const qint64 dataOffset = file->dataOffset();
    const int chunks = file->chunks().size();
    const QByteArray infoPayload = file->infoPayload();
    // Closes the first object, after its facts were saved; otherwise its descriptor would be found
    // below.
    file.reset();
    std::unique_ptr<PelWavFile> header(PelWavFile::readHeader(path));
    QVERIFY(header && !header->isOpen());
    QCOMPARE(descriptorOf(path), -1);
    QCOMPARE(header->dataBytes(), bytes);
    QCOMPARE(header->dataOffset(), dataOffset);
    QCOMPARE(header->chunks().size(), chunks);
    QCOMPARE(header->infoPayload(), infoPayload);
}

void TestPelWavFile::truncatedHeader_data()
{
    QTest::addColumn<int>("keep"); // bytes kept; negative: counted back from the first sample
    QTest::newRow("empty file") << 0;
    QTest::newRow("inside RIFF") << 10;
    QTest::newRow("inside LIST") << 100;
    // The last 32 bytes before the samples are the format chunk, 8 + 16, and the data header, 8.
    // So -32 cuts just before the format chunk, -20 leaves 12 bytes of it, and -3 leaves 5 bytes
    // of the data header.
    QTest::newRow("before fmt") << -32;
    QTest::newRow("inside fmt") << -20;
    QTest::newRow("inside data header") << -3;
}

void TestPelWavFile::truncatedHeader()
{
    QFETCH(int, keep);
    const WavFixture f = fixture(1, 1000, 16);
    QVERIFY(f.write());
    const QString path = QString::fromStdString(f.path());
    const QByteArray whole = fileBytes(path);
    // The file was read whole beforehand, since writing empties it.
    QVERIFY(writeFile(path, whole.left(keep >= 0 ? keep : int(f.headerSize()) + keep)));
    MessageCapture capture;
    QVERIFY(!open(path));
}

void TestPelWavFile::truncatedSamplesStillSeek()
{
    // The header says 10 s; only 4 s made it to the disk.
    WavFixture f = fixture(4, 1000, 16);
    f.declaredFrames = 10000;
    QVERIFY(f.write());
    MessageCapture capture;
    auto file = open(QString::fromStdString(f.path()));
    QVERIFY(file);
    // The length follows the size declared in the header, not the 4 s present.
    QCOMPARE(file->length(), 10u);
    // Second 2 starts 4000 bytes into the samples, well within the 8000 bytes that exist.
    QVERIFY(file->seekToSec(2));
    QByteArray expected(2, '\0');
    f.samples(2000, 1, reinterpret_cast<uint8_t*>(expected.data()));
    QCOMPARE(file->read(2), expected);
}

void TestPelWavFile::zeroBytesPerSecond()
{
    const QString path = m_dir->filePath("zero.wav");
    const QByteArray info("INFO");
    // Format 1, one channel, then zero for sample rate, bytes per second, block size and bits: 16
    // bytes in all, as the chunk size below says.
    const QByteArray fmt = u16(1) + u16(1) + u32(0) + u32(0) + u16(0) + u16(0);
    QVERIFY(writeFile(path,
        QByteArray("RIFF") + u32(0) + "WAVE" + "LIST" + u32(4) + info + "fmt " + u32(16) + fmt + "data" + u32(1000) +
            QByteArray(1000, '\0')));
    MessageCapture capture;
    auto file = open(path);
    QVERIFY(file);
    // 1000 bytes of samples at 0 bytes per second must give 0, not a division by zero.
    QCOMPARE(file->length(), 0u);
    QVERIFY(file->seekToSec(5));
    // With no bytes per second every second has offset 0, so the seek ends at the first sample.
    QCOMPARE(file->pos(), file->dataOffset());
}

void TestPelWavFile::longInfoListIsRead()
{
    // A list longer than the first read, as a merge of many channels
    // writes, is read whole.
    WavFixture f = fixture(60, 48000, 24);
    // The 2000 characters go into the INFO list and push the format and data chunks back by as
    // much.
    f.firmware = std::string(2000, 'x');
    QVERIFY(f.write());
    MessageCapture capture;
    auto file = open(QString::fromStdString(f.path()));
    QVERIFY(file);
    QCOMPARE(file->header()->info()->creatorStr(), f.firmware);
    QCOMPARE(file->length(), 60u);
    QCOMPARE(file->dataOffset(), qint64(f.headerSize()));
}

// Damages a small valid file in five ways, 80 rounds each. Opening may fail or succeed; what
// counts is that nothing crashes and that an opened file has a format.
void TestPelWavFile::badFilesNeverCrash()
{
    const WavFixture f = fixture(0.1, 1000, 16);
    QVERIFY(f.write());
    const QByteArray good = fileBytes(QString::fromStdString(f.path()));
    // The fixed seed gives the same damaged files on each run, so a failing round can be repeated.
    std::mt19937 rng(99);
    const QString path = m_dir->filePath("bad.wav");
    MessageCapture capture;
    for (int round = 0; round < 400; ++round) {
        QByteArray bytes = good;
        switch (round % 5) {
        case 0:
            bytes = QByteArray(int(rng() % 3000), '\0');
            break;
        case 1:
            for (char& c : bytes)
                c = char(rng());
            break;
        case 2:
            for (int i = 0; i < 6; ++i)
                bytes[int(rng() % 300)] = char(rng());
            break;
        case 3: // LIST, fmt or data size made huge
            // Offset 16 is the LIST size, after the 12-byte RIFF header and the chunk's name; 28
            // and 4 bytes before the samples stand the sizes of format and data. Values this close
            // to the 32-bit limit overflow when an offset is added in 32 bits.
            bytes.replace(QList<int> {16, int(f.headerSize()) - 28, int(f.headerSize()) - 4}[int(rng() % 3)], 4,
                u32(0xFFFFFFFF - rng() % 16));
            break;
        default:
            // The remainder is below the size, so at least one byte is cut off.
            bytes.truncate(int(rng() % bytes.size()));
            break;
        }
        QVERIFY(writeFile(path, bytes));
        auto file = open(path);
        if (file) {
            // The results don't matter; the calls have to survive whatever sizes and rates the
            // damaged header gave.
            file->length();
            file->seekToSec(int(rng() % 100));
            QVERIFY(file->header()->fmt());
        }
    }
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestPelWavFile)
#include "tst_pelwavfile.moc"
