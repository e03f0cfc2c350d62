// SPDX-License-Identifier: MIT
#include "nevwavstreammerger.h"
#include "stdoutcapture.h"

#include "bytestream.h"
#include "nevstreamchunkwriter.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using Bytes = NevStreamChunkWriter::Bytes;

namespace {

const uint8_t Fw[3] = {1, 2, 3};

// Parses the written chunks back, so the merger gets a payload built from bytes. The shared
// pointer takes ownership of the object that deserialize() returns.
std::shared_ptr<NevStreamEventHeaderPayload> header(const Bytes& chunks)
{
    ByteStream stream(chunks.data(), chunks.size());
    return std::shared_ptr<NevStreamEventHeaderPayload>(NevStreamEventHeaderPayload::deserialize(&stream));
}

// Builds a header with two devices, serial in a V1 chunk and serial + 1 in a V0 chunk. For 1234
// the second is 1235, which must not show up in the output.
Bytes unitHeader(uint16_t serial, bool withMaster)
{
    Bytes b;
    NevStreamChunkWriter::eventKeyV1(b, 1000, 7, 1);
    // The master goes in ahead of the unit, so code that simply took the first device chunk would
    // print 9000 instead of the unit's serial.
    if (withMaster)
        NevStreamChunkWriter::deviceInfoV1(b, 8, Fw, 9000, 0, 0xFF);
    NevStreamChunkWriter::deviceInfoV1(b, 5, Fw, serial, -170, 1);
    NevStreamChunkWriter::deviceInfoV0(b, 5, Fw, uint16_t(serial + 1), -170);
    NevStreamChunkWriter::streamStatus(b, 20, 40, 90, 0, 0, 1);
    NevStreamChunkWriter::wavSetup(b, 512000, 0, 3, 1);
    return b;
}

} // namespace

class TestNevWavStreamMerger : public QObject
{
    Q_OBJECT

private slots:
    void headers_data()
    {
        QTest::addColumn<QList<Bytes>>("headers");
        QTest::addColumn<QByteArray>("output");

        QTest::newRow("one") << QList<Bytes> {unitHeader(1234, false)}
                             << QByteArray("Event Header received from 1234\n");
        // The third header repeats the first serial and still gets its own line: nothing is merged
        // or suppressed.
        QTest::newRow("one line per header, first device named")
            << QList<Bytes> {unitHeader(1234, false), unitHeader(1490, false), unitHeader(1234, false)}
            << QByteArray("Event Header received from 1234\n"
                          "Event Header received from 1490\n"
                          "Event Header received from 1234\n");
        // The array master's chunk is not a member's device information.
        QTest::newRow("array member") << QList<Bytes> {unitHeader(101, true)}
                                      << QByteArray("Event Header received from 101\n");
        // With only the master's chunk there is no member to name, so no line is expected.
        Bytes masterOnly;
        NevStreamChunkWriter::eventKeyV1(masterOnly, 1000, 7, 1);
        NevStreamChunkWriter::deviceInfoV1(masterOnly, 8, Fw, 9000, 0, 0xFF);
        QTest::newRow("master only") << QList<Bytes> {masterOnly} << QByteArray();
        // The header parses but names no device, which must also stay silent.
        Bytes noDevice;
        NevStreamChunkWriter::eventKeyV0(noDevice, 1000, 7);
        NevStreamChunkWriter::wavSetup(noDevice, 512000, 0, 3, 1);
        QTest::newRow("no device information") << QList<Bytes> {noDevice} << QByteArray();
        QTest::newRow("empty payload") << QList<Bytes> {Bytes {}} << QByteArray();
    }

    void headers()
    {
        QFETCH(QList<Bytes>, headers);
        QFETCH(QByteArray, output);
        NevWavStreamMerger merger;
        StdoutCapture capture;
        for (const Bytes& h : headers)
            merger.handleWavEventHdr(header(h));
        // A null header must be accepted and add nothing to the expected text.
        merger.handleWavEventHdr(nullptr);
        // finish() restores standard output before the comparison reports, so a failure message is
        // not swallowed.
        QCOMPARE(capture.finish(), output);
    }

    // Works inside an empty temporary directory, so a file written under a relative path would be
    // found at the end.
    void dataIsNotWritten()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));

        Bytes b;
        NevStreamChunkWriter::eventKeyV0(b, 1000, 7);
        const uint8_t samples[12] = {};
        QVERIFY(NevStreamChunkWriter::streamData(b, 0, 1, 3, 4, samples));
        ByteStream stream(b.data(), b.size());
        std::shared_ptr<NevStreamDataPayload> data(NevStreamDataPayload::deserialize(&stream));
        // Makes sure there is real data to hand over; with a null payload the test would pass
        // without proving anything.
        QVERIFY(data && data->data());

        QByteArray out;
        {
            // The inner scope destroys the merger before the directory is listed, so files written
            // on destruction would be noticed too.
            NevWavStreamMerger merger;
            StdoutCapture capture;
            for (int i = 0; i < 100; ++i)
                merger.handleWavData(data);
            merger.handleWavData(nullptr);
            out = capture.finish();
        }
        // Restored before the comparisons, because a failing QCOMPARE leaves the function at once.
        QDir::setCurrent(previous);
        QCOMPARE(out, QByteArray());
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestNevWavStreamMerger)
#include "tst_nevwavstreammerger.moc"
