// SPDX-License-Identifier: MIT
// The queue that gathers a WAV file's samples into large writes: whatever
// the sizes of the pieces appended, small ones that fill its buffer as it
// grows, or ones too large for it, the file gets every byte in order,
// each sample's bytes reversed where that was asked.

#include "pelwavdiskqueue.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using Sizes = std::vector<size_t>;
Q_DECLARE_METATYPE(Sizes)

class TestPelWavDiskQueue : public QObject
{
    Q_OBJECT

private slots:
    void everyByteInOrder_data();
    void everyByteInOrder();
};

void TestPelWavDiskQueue::everyByteInOrder_data()
{
    QTest::addColumn<Sizes>("sizes");
    QTest::addColumn<unsigned>("width"); // of a reversed sample; 0 for none
    const size_t full = PelWavDiskQueue::BufferSize;
    QTest::newRow("chunks of a live stream, past a full buffer") << Sizes(3000, 1100) << 0u;
    QTest::newRow("pieces that outgrow the buffer step by step")
        << Sizes {1, 70000, 200000, 600000, 1048576, full - 1, 2, full + 5, 10} << 0u;
    QTest::newRow("reversed samples, small and too large")
        << Sizes {3, 65535 * 3, 3000 * 3, full / 3 * 3 + 300, 3} << 3u;
}

void TestPelWavDiskQueue::everyByteInOrder()
{
    QFETCH(Sizes, sizes);
    QFETCH(unsigned, width);
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("samples"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);

    PelWavDiskQueue queue;
    QByteArray expected;
    quint32 next = 1;
    for (const size_t size : sizes) {
        std::vector<uint8_t> piece(size);
        for (uint8_t& b : piece) {
            next = next * 1103515245u + 12345u;
            b = uint8_t(next >> 16);
        }
        QVERIFY(queue.append(fd, piece.data(), piece.size(), width, width));
        if (width >= 2) {
            for (size_t at = 0; at < piece.size(); at += width)
                std::reverse(piece.begin() + long(at), piece.begin() + long(at + width));
        }
        expected.append(reinterpret_cast<const char*>(piece.data()), int(piece.size()));
    }
    QVERIFY(queue.flush(fd));
    QCOMPARE(::close(fd), 0);
    QCOMPARE(queue.written(), quint64(expected.size()));
    QFile written(dir.filePath("samples"));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.readAll() == expected);
}

QTEST_GUILESS_MAIN(TestPelWavDiskQueue)
#include "tst_pelwavdiskqueue.moc"
