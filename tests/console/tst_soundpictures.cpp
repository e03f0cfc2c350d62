// SPDX-License-Identifier: MIT
#include "levelmeter.h"
#include "levelmeterwidget.h"
#include "livesoundpane.h"
#include "nevstreamchunkwriter.h"
#include "nevstreamdatapayload.h"
#include "nevstreameventheaderpayload.h"
#include "sampledecoder.h"
#include "soundcalibration.h"
#include "spectrogramprobe.h"
#include "spectrogramwidget.h"
#include "spectrumanalyser.h"

#include "bytestream.h"

#include <QtTest>

#include <cmath>

namespace {

using Bytes = std::vector<uint8_t>;
// Three bytes handed to each device information chunk built here; no test compares them with
// anything read back.
const uint8_t FW[3] = {2, 1, 0};

// Index i stands for sample first + i, so the phase depends on the absolute position. Blocks made
// with a growing first join without a jump, which a meter or spectrum would otherwise see as a
// click.
std::vector<float> sine(double hz, double rate, double amplitude, size_t n, size_t first = 0)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = float(amplitude * std::sin(2 * M_PI * hz * double(first + i) / rate));
    return v;
}

// Parses raw chunk bytes as a received header would be. The parser hands back a plain pointer, and
// the shared pointer takes ownership at once. If parsing gives null the result is an empty
// pointer, which calibration() checks before using it.
std::shared_ptr<NevStreamEventHeaderPayload> header(const Bytes& chunks)
{
    ByteStream s(chunks.data(), chunks.size());
    return std::shared_ptr<NevStreamEventHeaderPayload>(NevStreamEventHeaderPayload::deserialize(&s));
}

// A single recorder's header as the simulator sends it.
Bytes headerChunks(uint32_t rate, int bytes, bool little, int channels, int16_t sensitivity, int32_t maxAmplitude)
{
    // One device information chunk is written whatever the channel count, while status and scaling
    // are repeated for channels 1 to n. Sensitivity is in tenths of a dB (-1700 is -170.0 dB) and
    // maxAmplitude in microvolts (3000000 is 3 V). Passing 0 for either gives the "not known"
    // cases of calibration_data().
    Bytes p;
    NevStreamChunkWriter::eventKeyV0(p, 1487000000, 0);
    NevStreamChunkWriter::deviceInfoV0(p, 5, FW, 1001, sensitivity);
    for (int ch = 1; ch <= channels; ++ch)
        NevStreamChunkWriter::streamStatus(p, 215, 40, 87, 1, 0, uint8_t(ch));
    // The low bits carry the bytes per sample and the top bit marks little-endian order: 16 bit
    // little is 2 | 0x80 = 0x82, 24 bit big is 3.
    const uint8_t format = uint8_t(bytes | (little ? 0x80 : 0));
    NevStreamChunkWriter::wavSetup(p, rate, 1, format, 1);
    // Largest positive count of a signed sample: 2^15 - 1 = 32767 for 2 bytes, 2^31 - 1 for 4. The
    // lower limit is written as -maxCount - 1, which reaches -2^31 without overflowing int32_t.
    const int32_t maxCount = int32_t(std::ldexp(1.0, 8 * bytes - 1) - 1);
    for (int ch = 1; ch <= channels; ++ch)
        NevStreamChunkWriter::amplScaling(
            p, uint8_t(ch), 1, uint8_t(bytes), maxCount, -maxCount - 1, maxAmplitude, -maxAmplitude);
    return p;
}

// Payloads of a sine on every channel, channel c (from 0) at (c + 1) * hz,
// in blocks as large as a chunk holds.
std::vector<std::shared_ptr<NevStreamDataPayload>> sineData(double hz, uint32_t rate, int bytes, bool little,
    int channels, double amplitude, uint32_t frames, uint32_t first = 0)
{
    std::vector<std::shared_ptr<NevStreamDataPayload>> out;
    // Whole frames per chunk, so a frame is never split: 1428 / 3 = 476 for 24 bit mono, 1428 / (2
    // * 2) = 357 for two 16 bit channels.
    const uint32_t perChunk = uint32_t(1428 / (bytes * channels));
    const double full = std::ldexp(1.0, 8 * bytes - 1);
    for (uint32_t at = first; at < first + frames; at += perChunk) {
        // The last chunk holds what is left. For 256000 frames in chunks of 476 that is 537 full
        // chunks and one of 388 frames.
        const uint32_t n = std::min(perChunk, first + frames - at);
        Bytes samples;
        for (uint32_t f = 0; f < n; ++f)
            for (int ch = 0; ch < channels; ++ch) {
                // The phase comes from the absolute frame number, so neither chunk borders nor a
                // later call that starts at another first break the sine.
                const double v = amplitude * std::sin(2 * M_PI * hz * (ch + 1) * (at + f) / rate);
                // A crest at +1.0 would need the count 2^(bits - 1), one more than a signed sample
                // can hold, so it is cut to full - 1: 8388607 at 24 bit. The negative crest fits
                // as it is. Going through int32_t keeps the two's complement bits for the shifts
                // below.
                const auto s = uint32_t(int32_t(std::lround(std::min(full - 1, v * full))));
                // Little-endian takes shifts 0, 8, 16 for three bytes, big-endian 16, 8, 0. Higher
                // bytes of a negative value are just sign bits and can be dropped.
                for (int b = 0; b < bytes; ++b)
                    samples.push_back(uint8_t(s >> (8 * (little ? b : bytes - 1 - b))));
            }
        Bytes p;
        NevStreamChunkWriter::eventKeyV0(p, 1487000000, at);
        // The chunk states its first frame and its frame count beside the samples, so at must keep
        // rising from one chunk to the next for the stream to be continuous.
        NevStreamChunkWriter::streamData(
            p, at, uint8_t(channels), uint8_t(bytes | (little ? 0x80 : 0)), uint16_t(n), samples.data());
        ByteStream s(p.data(), p.size());
        out.emplace_back(NevStreamDataPayload::deserialize(&s));
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in the order declared and calls a slot once for each row of the
// slot with the same name plus _data. A test that is not declared as a slot here never runs, and
// no error is reported.
class TestSoundPictures : public QObject
{
    Q_OBJECT

private slots:
    void decodesSamples_data();
    void decodesSamples();
    void toneLevelAndBin_data();
    void toneLevelAndBin();
    void shortBurstSurvivesDecimation();
    void meterLevels_data();
    void meterLevels();
    void meterBallistics();
    void calibration_data();
    void calibration();
    void paneDrawsToneInItsRow_data();
    void paneDrawsToneInItsRow();
    void resizeKeepsPicture();
};

// The byte arrays are given with their length, because they contain zero bytes at which a plain
// string constructor would stop. Expected values are the signed count divided by 2^(bits - 1):
// big-endian 80 00 is -32768 / 32768 = -1.0 and 40 00 is 16384 / 32768 = 0.5.
void TestSoundPictures::decodesSamples_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("big");
    QTest::addColumn<QByteArray>("frame"); // two channels
    QTest::addColumn<float>("first");
    QTest::addColumn<float>("second");

    QTest::newRow("16 big") << 2 << true << QByteArray("\x80\x00\x40\x00", 4) << -1.0f << 0.5f;
    QTest::newRow("16 little") << 2 << false << QByteArray("\x00\x80\x00\xC0", 4) << -1.0f << -0.5f;
    // The two ends that sign extension gets wrong most easily: 7FFFFF is the largest positive
    // count, just under 1.0, and FFFFFF is -1, the smallest step below zero.
    QTest::newRow("24 big") << 3 << true << QByteArray("\x7F\xFF\xFF\xFF\xFF\xFF", 6) << float(8388607.0 / 8388608.0)
                            << float(-1.0 / 8388608.0);
    // Read from the last byte back: 00 00 40 is 0x400000, half of 2^23, and 00 00 E0 is 0xE00000,
    // which is -2097152 or -0.25.
    QTest::newRow("24 little") << 3 << false << QByteArray("\x00\x00\x40\x00\x00\xE0", 6) << 0.5f << -0.25f;
    QTest::newRow("32 big") << 4 << true << QByteArray("\x20\x00\x00\x00\x80\x00\x00\x00", 8) << 0.25f << -1.0f;
}

void TestSoundPictures::decodesSamples()
{
    QFETCH(int, bytes);
    QFETCH(bool, big);
    QFETCH(QByteArray, frame);
    QFETCH(float, first);
    QFETCH(float, second);
    // Three frames alike: the stride between frames must be kept too.
    const QByteArray data = frame + frame + frame;
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
    float out[3];
    // Three frames of two channels, channel 0 first. At 24 bit a frame is 6 bytes, so the third
    // value must come from byte 12; a decoder that stepped by one sample instead of one frame
    // would pick up the other channel.
    SampleDecoder::channel(p, 3, 2, bytes, big, 0, out);
    QCOMPARE(out[0], first);
    QCOMPARE(out[2], first);
    SampleDecoder::channel(p, 3, 2, bytes, big, 1, out);
    QCOMPARE(out[0], second);
    QCOMPARE(out[2], second);
}

// Frequencies are written as bin width times bin number. 512000 / 4096 gives 125 Hz bins, so 125 *
// 80 sits on bin 80 and 125 * 700.5 lies exactly halfway between two. The Hann window loses about
// 1.42 dB there, hence the tolerance of 1.45.
void TestSoundPictures::toneLevelAndBin_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("window");
    QTest::addColumn<double>("hz");
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<double>("toleranceDb");

    // Tones on a bin read their level exactly; between two bins the window
    // loses up to its scalloping loss.
    QTest::newRow("512k full scale on bin")
        << 512000.0 << 4096 << int(SpectrumAnalyser::Hann) << 125.0 * 80 << 1.0 << 0.05;
    QTest::newRow("64k half scale on bin")
        << 64000.0 << 2048 << int(SpectrumAnalyser::BlackmanHarris) << 31.25 * 300 << 0.5 << 0.05;
    QTest::newRow("48k rectangular on bin")
        << 48000.0 << 1024 << int(SpectrumAnalyser::Rectangular) << 46.875 * 100 << 0.1 << 0.05;
    QTest::newRow("512k between bins") << 512000.0 << 4096 << int(SpectrumAnalyser::Hann) << 125.0 * 700.5 << 1.0
                                       << 1.45;
    QTest::newRow("8k between bins") << 8000.0 << 1024 << int(SpectrumAnalyser::Hamming) << 1234.5 << 0.25 << 1.8;
}

void TestSoundPictures::toneLevelAndBin()
{
    QFETCH(double, rate);
    QFETCH(int, size);
    QFETCH(int, window);
    QFETCH(double, hz);
    QFETCH(double, amplitude);
    QFETCH(double, toleranceDb);

    SpectrumAnalyser a;
    // Ten columns a second and one second of samples: the count of ten checked below holds only if
    // no samples are lost or used twice between the pieces.
    QVERIFY(a.configure(size, rate, 10.0, SpectrumAnalyser::Window(window)));
    std::vector<std::vector<float>> columns;
    const std::vector<float> s = sine(hz, rate, amplitude, size_t(rate));
    // Odd pieces, as blocks come from a stream.
    for (size_t at = 0; at < s.size(); at += 1237)
        a.addSamples(s.data() + at, std::min<size_t>(1237, s.size() - at),
            [&](const std::vector<float>& c) { columns.push_back(c); });
    QCOMPARE(int(columns.size()), 10);
    // A real transform of size points yields the bins from 0 Hz to half the rate, both included:
    // 2049 for 4096.
    QCOMPARE(int(columns.back().size()), size / 2 + 1);

    const std::vector<float>& c = columns.back();
    const int peak = int(std::max_element(c.begin(), c.end()) - c.begin());
    // Half a bin is allowed because a tone midway between two bins, such as 700.5, may peak in
    // either neighbour.
    QVERIFY2(std::abs(peak - hz / a.binHz()) <= 0.5, qPrintable(QString("peak in bin %1").arg(peak)));
    // Levels are relative to a sine of amplitude 1, not to its RMS: 0.5 should read -6.02 dB and
    // 0.1 should read -20 dB.
    const double expected = 20 * std::log10(amplitude);
    // The limits are not symmetric. A window can only lower the reading of a tone between bins, so
    // the wide tolerance applies downwards and just 0.05 dB upwards.
    QVERIFY2(c[size_t(peak)] <= expected + 0.05 && c[size_t(peak)] >= expected - toleranceDb,
        qPrintable(QString("level %1 dB, expected %2 dB").arg(c[size_t(peak)]).arg(expected)));
    // Far from the tone the window keeps the level down.
    const size_t far = size_t(peak) > c.size() / 2 ? size_t(peak) / 4 : size_t(peak) + c.size() / 3;
    // For a peak in bin 80 of 2049 the bin looked at is 80 + 683 = 763. A peak in the upper half
    // would use a quarter of its own index instead, so the index stays inside the column either
    // way.
    QVERIFY2(c[far] < expected - 60, qPrintable(QString("%1 dB far from the tone").arg(c[far])));
}

void TestSoundPictures::shortBurstSurvivesDecimation()
{
    // 512 kS/s down to 25 columns: a column spans five transforms. A 5 ms
    // burst in one of them must still show in that column.
    const double rate = 512000;
    SpectrumAnalyser a;
    QVERIFY(a.configure(4096, rate, 25.0));
    std::vector<float> s(size_t(rate), 0.0f);
    // 153600 + 12288 + 100 = sample 165988. With 512000 / 25 = 20480 samples per column, that
    // falls in column 8, which starts at 163840.
    const size_t burstAt = size_t(rate * 0.3) + 3 * 4096 + 100;
    const std::vector<float> burst = sine(40000, rate, 1.0, size_t(rate * 0.005), burstAt);
    std::copy(burst.begin(), burst.end(), s.begin() + long(burstAt));
    std::vector<std::vector<float>> columns;
    a.addSamples(s.data(), s.size(), [&](const std::vector<float>& c) { columns.push_back(c); });
    QCOMPARE(int(columns.size()), 25);
    // 40000 Hz over 125 Hz bins is exactly bin 320, so no level is lost to lying between bins.
    const int bin = int(std::lround(40000 / a.binHz()));
    const size_t column = burstAt / a.columnHop();
    // The burst is 2560 samples long and cannot fill a transform of 4096, so it reads below its
    // true 0 dB. The limit of -20 leaves room for that loss but still fails if the burst was
    // skipped.
    QVERIFY2(columns[column][size_t(bin)] > -20, qPrintable(QString::number(columns[column][size_t(bin)])));
    // Two columns back ends at sample 143360, well before the burst, so pure zeros must read as
    // very low and nothing may leak backwards in time.
    QVERIFY(columns[column - 2][size_t(bin)] < -150);
}

// A sine's RMS is its peak divided by the square root of 2, or 3.0103 dB lower: -6.0206 - 3.0103 =
// -9.0309 at half scale. A square wave has equal peak and RMS. Silence has no logarithm, so the
// meter must stop at its floor value.
void TestSoundPictures::meterLevels_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<double>("peakDb");
    QTest::addColumn<double>("rmsDb");

    QTest::newRow("full-scale sine") << "sine" << 1.0 << 0.0 << -3.0103;
    QTest::newRow("half-scale sine") << "sine" << 0.5 << -6.0206 << -9.0309;
    QTest::newRow("sine at -40 dB") << "sine" << 0.01 << -40.0 << -43.0103;
    QTest::newRow("full-scale square") << "square" << 1.0 << 0.0 << 0.0;
    QTest::newRow("silence") << "silence" << 0.0 << LevelMeter::FLOOR_DB << LevelMeter::FLOOR_DB;
}

void TestSoundPictures::meterLevels()
{
    QFETCH(QString, shape);
    QFETCH(double, amplitude);
    QFETCH(double, peakDb);
    QFETCH(double, rmsDb);

    // Two channels: the second always silent, so that channels stay apart.
    LevelMeter m;
    m.setChannelCount(2);
    const double rate = 48000;
    // Twenty blocks of 2400 samples at 48 kS/s make one second. Both channels are fed before the
    // single advance() of 0.05 s, which matches the length of a block; time in the meter moves
    // through advance(), not through the sample count.
    for (int block = 0; block < 20; ++block) {
        // 1000 Hz at 48 kS/s: the sine reaches its crest exactly.
        std::vector<float> s = sine(1000, rate, amplitude, 2400, size_t(block) * 2400);
        // Zero counts as positive, so the samples where the sine crosses zero also become full
        // amplitude and the RMS is exactly the peak.
        if (shape == "square")
            for (float& v : s)
                v = v >= 0 ? float(amplitude) : float(-amplitude);
        const std::vector<float> quiet(2400, 0.0f);
        m.addSamples(0, s.data(), s.size());
        m.addSamples(1, quiet.data(), quiet.size());
        m.advance(0.05);
    }
    const LevelMeter::Reading r = m.reading(0);
    QVERIFY2(std::fabs(r.peakDb - peakDb) < 0.01, qPrintable(QString::number(r.peakDb)));
    QVERIFY2(std::fabs(r.heldPeakDb - peakDb) < 0.01, qPrintable(QString::number(r.heldPeakDb)));
    QVERIFY2(std::fabs(r.rmsDb - rmsDb) < 0.01, qPrintable(QString::number(r.rmsDb)));
    QCOMPARE(m.reading(1).peakDb, LevelMeter::FLOOR_DB);
    QCOMPARE(m.reading(1).rmsDb, LevelMeter::FLOOR_DB);
}

void TestSoundPictures::meterBallistics()
{
    LevelMeter m;
    m.setChannelCount(1);
    // 4800 samples are 0.1 s, matching the advance() that follows. The times in this test are
    // counted from the end of this loud block.
    const std::vector<float> loud = sine(1000, 48000, 1.0, 4800);
    m.addSamples(0, loud.data(), loud.size());
    m.advance(0.1);
    // A quieter stretch: the peak falls at its rate, the hold mark stays,
    // the RMS level mixes both until the loud block is out of its window.
    const std::vector<float> quiet = sine(1000, 48000, 0.01, 2400);
    for (int i = 0; i < 2; ++i) {
        m.addSamples(0, quiet.data(), quiet.size());
        m.advance(0.05);
    }
    LevelMeter::Reading r = m.reading(0);
    // Now 0.1 s after the loud block. Its power is diluted by the quiet samples, so the level must
    // be more than 1 dB under the sine's -3.01, yet more than 20 dB above the quiet tone's -43.01.
    QVERIFY2(r.rmsDb < -3.0103 - 1 && r.rmsDb > -43.0103 + 20, qPrintable(QString::number(r.rmsDb)));
    for (int i = 0; i < 8; ++i) {
        m.addSamples(0, quiet.data(), quiet.size());
        m.advance(0.05);
    }
    r = m.reading(0);
    // Ten quiet steps of 0.05 s have passed, so the peak has fallen for 0.5 s at its fixed rate
    // from 0 dB. The RMS no longer contains the loud block, and the hold mark has not moved.
    QVERIFY2(std::fabs(r.peakDb - -LevelMeter::FALL_DB_PER_SECOND * 0.5) < 0.01, qPrintable(QString::number(r.peakDb)));
    QCOMPARE(r.heldPeakDb, 0.0);
    QVERIFY2(std::fabs(r.rmsDb - -43.0103) < 0.01, qPrintable(QString::number(r.rmsDb)));
    for (int i = 0; i < 30; ++i) {
        m.addSamples(0, quiet.data(), quiet.size());
        m.advance(0.05);
    }
    // Forty quiet steps, 2 s after the loud block. The falling peak has stopped at the -40 dB of
    // the signal still coming in. The hold mark has been falling for about half a second, some 10
    // dB; the range checked below it allows one more 0.05 s step, or 1 dB.
    r = m.reading(0);
    QVERIFY2(std::fabs(r.peakDb - -40.0) < 0.01, qPrintable(QString::number(r.peakDb)));
    // 2 s after the loud block the hold has run out, half a second ago.
    QVERIFY2(r.heldPeakDb <= -9.99 && r.heldPeakDb >= -11.01, qPrintable(QString::number(r.heldPeakDb)));

    // A gap in the blocks holds the RMS level ...
    for (int i = 0; i < 4; ++i)
        m.advance(0.05);
    // Four steps without samples, 0.2 s: a late block must not make the RMS display drop.
    QVERIFY2(std::fabs(m.reading(0).rmsDb - -43.0103) < 0.01, qPrintable(QString::number(m.reading(0).rmsDb)));
    // ... but no samples at all for a while is silence, not the last
    // level frozen.
    for (int i = 0; i < 16; ++i)
        m.advance(0.05);
    // Twenty steps without samples, 1 s in all, bring the RMS to the floor exactly. The peak has
    // no jump of its own; it just goes on falling, from -40 to -60 dB in that second.
    QCOMPARE(m.reading(0).rmsDb, LevelMeter::FLOOR_DB);
    QVERIFY2(std::fabs(m.reading(0).peakDb - -60.0) < 0.01, qPrintable(QString::number(m.reading(0).peakDb)));
}

void TestSoundPictures::calibration_data()
{
    QTest::addColumn<QByteArray>("chunks");
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("hasPressure");
    QTest::addColumn<double>("fullScaleVolts");
    QTest::addColumn<double>("sensitivityDb");
    QTest::addColumn<double>("zeroDbfsInPressure");

    // Copies the chunk bytes into a QByteArray, a type Qt Test can store in a column;
    // calibration() turns it back into Bytes.
    auto bytes = [](const Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), int(b.size())); };
    // Full scale 3 V at 24 bit, -170.0 dB re 1 V/uPa: 0 dBFS is
    // 20 log10(3) + 170 dB re 1 uPa.
    const double fs24 = 3.0 * 8388608.0 / 8388607.0;
    QTest::newRow("3 V, -170 dB") << bytes(headerChunks(512000, 3, false, 1, -1700, 3000000)) << 1 << true << fs24
                                  << -170.0 << 20 * std::log10(fs24) + 170;
    QTest::newRow("1 V at 16 bit, -165.5 dB")
        << bytes(headerChunks(48000, 2, true, 1, -1655, 1000000)) << 1 << true << 32768.0 / 32767.0 << -165.5
        << 20 * std::log10(32768.0 / 32767.0) + 165.5;
    // Where no pressure is expected the three numbers are placeholders; calibration() returns
    // before comparing them.
    QTest::newRow("no sensitivity known")
        << bytes(headerChunks(48000, 3, false, 1, 0, 1000000)) << 1 << false << 0.0 << 0.0 << 0.0;
    QTest::newRow("no amplitude scaling")
        << bytes(headerChunks(48000, 3, false, 1, -1700, 0)) << 1 << false << 0.0 << 0.0 << 0.0;
    {
        Bytes p;
        NevStreamChunkWriter::eventKeyV0(p, 1487000000, 0);
        NevStreamChunkWriter::wavSetup(p, 48000, 1, 3, 1);
        NevStreamChunkWriter::amplScaling(p, 1, 1, 3, 8388607, -8388608, 1000000, -1000000);
        QTest::newRow("no device information") << bytes(p) << 1 << false << 0.0 << 0.0 << 0.0;
    }
    {
        // An array: each unit its own sensitivity and scaling, by channel number.
        Bytes p;
        NevStreamChunkWriter::eventKeyV1(p, 1487000000, 0, 0);
        // This entry comes first, with channel 0xFF and no sensitivity. Taking the first device
        // found, instead of matching the channel number, would fail the two array rows below.
        NevStreamChunkWriter::deviceInfoV1(p, 8, FW, 900, 0, 0xFF);
        NevStreamChunkWriter::deviceInfoV1(p, 5, FW, 901, -1800, 1);
        NevStreamChunkWriter::deviceInfoV1(p, 5, FW, 902, -1600, 2);
        NevStreamChunkWriter::wavSetup(p, 48000, 1, 3, 1);
        NevStreamChunkWriter::amplScaling(p, 1, 1, 3, 8388607, -8388608, 1000000, -1000000);
        NevStreamChunkWriter::amplScaling(p, 2, 1, 3, 8388607, -8388608, 2000000, -2000000);
        const double fs1 = 8388608.0 / 8388607.0;
        QTest::newRow("array channel 1") << bytes(p) << 1 << true << fs1 << -180.0 << 20 * std::log10(fs1) + 180;
        // Twice the voltage adds 6.02 dB: 2 V at -160 dB puts 0 dBFS at about 166.02 dB.
        QTest::newRow("array channel 2") << bytes(p) << 2 << true << 2 * fs1 << -160.0
                                         << 20 * std::log10(2 * fs1) + 160;
        QTest::newRow("array channel 3 absent") << bytes(p) << 3 << false << 0.0 << 0.0 << 0.0;
    }
}

void TestSoundPictures::calibration()
{
    QFETCH(QByteArray, chunks);
    QFETCH(int, channel);
    QFETCH(bool, hasPressure);
    QFETCH(double, fullScaleVolts);
    QFETCH(double, sensitivityDb);
    QFETCH(double, zeroDbfsInPressure);

    const auto h = header(Bytes(chunks.begin(), chunks.end()));
    QVERIFY(h);
    const SoundCalibration c = SoundCalibration::fromHeader(*h, channel);
    QCOMPARE(c.hasPressure(), hasPressure);
    if (!hasPressure)
        return;
    // The tolerance is tight on purpose: leaving out the 8388608 / 8388607 factor would shift 3 V
    // by about 3.6e-7 V and be noticed.
    QVERIFY(std::fabs(c.fullScaleVolts() - fullScaleVolts) < 1e-9);
    QCOMPARE(c.sensitivityDb(), sensitivityDb);
    QVERIFY(std::fabs(c.pressureDb(0) - zeroDbfsInPressure) < 1e-9);
    // Any other level is just an offset from the 0 dBFS value, dB for dB.
    QVERIFY(std::fabs(c.pressureDb(-6.0206) - (zeroDbfsInPressure - 6.0206)) < 1e-9);
}

// The frequency is that of the first channel. sineData() gives the second channel twice as much,
// so 12000 Hz becomes 24000 Hz, still under the 32000 Hz limit of a 64 kS/s stream.
void TestSoundPictures::paneDrawsToneInItsRow_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("little");
    QTest::addColumn<int>("channels");
    QTest::addColumn<double>("hz");
    QTest::addColumn<bool>("logAxis");

    QTest::newRow("512k 24-bit big") << 512000 << 3 << false << 1 << 100000.0 << false;
    QTest::newRow("512k 24-bit log axis") << 512000 << 3 << false << 1 << 2500.0 << true;
    QTest::newRow("64k 16-bit little, 2 channels") << 64000 << 2 << true << 2 << 12000.0 << false;
    QTest::newRow("48k 32-bit log axis, low tone") << 48000 << 4 << false << 1 << 300.0 << true;
}

void TestSoundPictures::paneDrawsToneInItsRow()
{
    QFETCH(int, rate);
    QFETCH(int, bytes);
    QFETCH(bool, little);
    QFETCH(int, channels);
    QFETCH(double, hz);
    QFETCH(bool, logAxis);

    LiveSoundPane pane;
    pane.resize(900, 500);
    pane.show();
    // The widgets need their real size before rows are counted and pixels read, so the test waits
    // until the window is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    pane.setLogFrequency(logAxis);
    pane.handleEventHeader(header(headerChunks(uint32_t(rate), bytes, little, channels, -1700, 1000000)));
    // The last channel, whose tone is its own.
    pane.setSpectrogramChannel(channels - 1);
    // From here on hz is the tone of the displayed channel. Calls to sineData() divide it again,
    // because that function expects the first channel's frequency.
    hz *= channels;
    for (const auto& d : sineData(hz / channels, uint32_t(rate), bytes, little, channels, 0.5, uint32_t(rate / 2)))
        pane.handleStreamData(d);

    SpectrogramWidget* w = pane.spectrogram();
    QCOMPARE(int(w->columnsAdded()), int(LiveSoundPane::COLUMNS_PER_SECOND / 2));
    // Frames, not samples: two channels at 64 kS/s for half a second count 32000, not 64000.
    QCOMPARE(pane.framesReceived(), quint64(rate / 2));
    QVERIFY(w->rowCount() > 100);
    const int row = peakRow(*w);
    const double binHz = double(rate) / LiveSoundPane::DEFAULT_FFT_SIZE;
    QVERIFY2(toneInRow(*w, row, hz, binHz),
        qPrintable(QString("peak in row %1 (%2 Hz); the tone's row is %3")
                       .arg(row)
                       .arg(w->frequencyOfRow(row))
                       .arg(w->rowOfFrequency(hz))));
    // Where the axis puts the tone, worked out here rather than asked of
    // the widget: linear from 0 Hz to half the rate, or logarithmic from
    // the first bin above 0 Hz.
    const double top = rate / 2.0;
    const double height = logAxis ? std::log(hz / binHz) / std::log(top / binHz) : hz / top;
    // Row 0 is the top of the picture and holds the highest frequency, so the height is turned
    // round. 100000 Hz of 256000 is a height of 0.39, which puts the tone 0.61 of the way down.
    const double expectedRow = (1.0 - height) * w->rowCount();
    // Adding 0.5 compares the middle of the row with the exact position.
    QVERIFY2(std::fabs(row + 0.5 - expectedRow) <= 3,
        qPrintable(QString("peak in row %1, the axis has the tone at %2").arg(row).arg(expectedRow)));
    // The axis labels stand where rowOfFrequency says: the same mapping both ways.
    for (int r : {0, row, w->rowCount() / 3, w->rowCount() - 1})
        QCOMPARE(w->rowOfFrequency(w->frequencyOfRow(r)), r);
    // Painted as the level it has, near -6 dBFS, and the meter agrees.
    const int level = w->colourMap().levelOfColour(w->picture().pixel(w->picture().width() - 1, row));
    QVERIFY2(std::fabs(w->colourMap().dbOfLevel(level) - -6.02) < 2.5, qPrintable(QString::number(level)));

    // The meter moves on its own clock: the stream goes on meanwhile.
    // The header's sensitivity turns its levels into dB re 1 uPa: -6 dBFS
    // of 1 V at -170 dB re 1 V/uPa is 164 dB re 1 uPa.
    const QString expected = QString::fromUtf8("peak -6.0, RMS -9.0 dBFS   peak 164.0, RMS 161.0 dB re 1 \u00b5Pa");
    // Carries on after the half second already sent, so frame numbers and phase continue and the
    // meter sees one unbroken sine.
    uint32_t sent = uint32_t(rate / 2);
    QElapsedTimer clock;
    clock.start();
    while (pane.levelMeter()->channelText(0) != expected && clock.elapsed() < 5000) {
        // A fiftieth of a second of frames for each 20 ms wait keeps the stream at roughly real
        // speed. The wait also runs the event loop, without which the meter's own updates could
        // not happen.
        const auto step = uint32_t(rate / 50);
        for (const auto& d : sineData(hz / channels, uint32_t(rate), bytes, little, channels, 0.5, step, sent))
            pane.handleStreamData(d);
        sent += step;
        QTest::qWait(20);
    }
    // The loop also ends after 5 s without a match; comparing once more turns that into a failure
    // that shows the text actually reached.
    QCOMPARE(pane.levelMeter()->channelText(0), expected);
    if (channels > 1) {
        // No device information for channel 2: levels in dBFS only.
        QCOMPARE(pane.levelMeter()->channelText(1), QStringLiteral("peak -6.0, RMS -9.0 dBFS"));
    }
}

void TestSoundPictures::resizeKeepsPicture()
{
    SpectrogramWidget w;
    w.resize(700, 400);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const double rate = 96000;
    SpectrumAnalyser a;
    QVERIFY(a.configure(2048, rate, 25));
    // Rate and bin count are set before the first column, since they define what the values in a
    // column mean.
    w.setSpectrumFormat(rate, a.binCount());
    const std::vector<float> s = sine(20000, rate, 0.5, size_t(rate));
    a.addSamples(s.data(), s.size(), [&](const std::vector<float>& c) { w.addColumn(c); });
    QCOMPARE(int(w.columnsAdded()), 25);

    // Taller and on a log axis: the kept columns are drawn again, the
    // tone in its new row; the oldest column still there.
    w.resize(500, 600);
    w.setLogFrequency(true);
    // Resizing takes effect through the event loop, so this keeps trying for a while. The widget
    // was 400 high before, so more than 400 rows proves that the new size is in use.
    QTRY_VERIFY(w.rowCount() > 400);
    QCOMPARE(w.picture().height(), w.rowCount());
    const int width = w.picture().width();
    QVERIFY(toneInRow(w, peakRow(w), 20000, a.binHz()));
    // With 25 columns and the newest at width - 1, the oldest is at width - 25. Finding the tone
    // there too shows that the whole history was redrawn, not just the latest column.
    QVERIFY(toneInRow(w, peakRow(w, width - 25), 20000, a.binHz()));
    // One step further left nothing was ever added, so the pixel must have the lowest level; stale
    // or stretched picture content would show here.
    QCOMPARE(w.colourMap().levelOfColour(w.picture().pixel(width - 26, peakRow(w))), 0);
}

// Supplies main() with the application object that the widgets need. The include after it is
// required because a class with Q_OBJECT is defined in this source file itself.
QTEST_MAIN(TestSoundPictures)
#include "tst_soundpictures.moc"
