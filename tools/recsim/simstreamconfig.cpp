// SPDX-License-Identifier: MIT
#include "simstreamconfig.h"

#include "nevstreamdatachunk.h"
#include "simrecorder.h"

#include <QJsonArray>
#include <QStringList>

#include <cmath>

namespace {

// Turns a recorder's loosely typed JSON keys into a checked stream configuration, and generates
// the samples that configuration describes. Reading starts from defaults and stops at the first
// value out of range, so later code can divide by the rate and frame size without testing them.
// Sample generation keeps no state: it works from the absolute frame number, so successive chunks
// join without a gap.
constexpr uint32_t MAX_RATE = 512000;

void putSample(uint8_t* p, uint32_t v, int bytes, bool little)
{
    // Writes only the low bytes of v: 0x010203 in 3 bytes is 01 02 03 big-endian and 03 02 01
    // little-endian. Dropping the high bytes of a negative sample leaves its two's complement
    // value intact at the narrower width.
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (little ? i : bytes - 1 - i);
        p[i] = uint8_t(v >> shift);
    }
}

} // namespace

// Resets *c before reading, so after a failure it holds the keys read so far and defaults for the
// rest; use it only when the result is true. *error is set only on failure.
bool SimStreamConfig::fromRecorder(const SimRecorder& r, SimStreamConfig* c, QString* error)
{
    *c = SimStreamConfig();
    c->serial = r.serial();
    c->model = uint8_t(r.type());
    c->sensitivity = int16_t(r.intValue(QStringLiteral("streamSensitivity"), -1650));
    c->gain = uint16_t(r.intValue(QStringLiteral("streamGain"), 1));

    // Parts that are missing or not numeric become 0, so "3.2" gives 3, 2, 0.
    const QStringList fw = r.stringValue(QStringLiteral("streamFirmware"), QStringLiteral("2.1.0")).split('.');
    for (int i = 0; i < 3; ++i)
        c->firmware[i] = uint8_t(fw.value(i).toUInt());

    const int rate = r.intValue(QStringLiteral("streamRate"), 64000);
    // Testing for less than 1 first keeps a negative rate from wrapping to a large unsigned one. A
    // rate of 0 would later be a divisor in the session.
    if (rate < 1 || uint32_t(rate) > MAX_RATE) {
        *error = QStringLiteral("\"streamRate\" must be 1 to 512000 samples per second, not %1").arg(rate);
        return false;
    }
    c->rate = uint32_t(rate);

    const int bits = r.intValue(QStringLiteral("streamBits"), 24);
    if (bits != 16 && bits != 24 && bits != 32) {
        *error = QStringLiteral("\"streamBits\" must be 16, 24 or 32, not %1").arg(bits);
        return false;
    }
    c->bytesPerSample = bits / 8;

    const QString order = r.stringValue(QStringLiteral("streamByteOrder"), QStringLiteral("big"));
    if (order != QLatin1String("big") && order != QLatin1String("little")) {
        *error = QStringLiteral("\"streamByteOrder\" must be big or little, not \"%1\"").arg(order);
        return false;
    }
    c->littleEndian = order == QLatin1String("little");

    // Without the key, only type 8 is an array; this also decides the default channel count below.
    c->array = r.value(QStringLiteral("streamArray"), QJsonValue(r.type() == 8)).toBool();
    c->deviceInfo = r.value(QStringLiteral("streamDeviceInfo")).toBool(true);
    // At least one whole frame must fit a chunk, or framesPerChunk() would be 0. At 32 bits that
    // allows 1428 / 4 = 357 channels, so the limit of 255, the most a one-byte channel number can
    // hold, is the one that applies.
    const int maxChannels = int(NevStreamDataChunk::MAX_DATA_BYTES) / c->bytesPerSample;
    const int channels = r.intValue(QStringLiteral("streamChannels"), c->array ? 4 : 1);
    if (channels < 1 || channels > 255 || channels > maxChannels) {
        *error = QStringLiteral("\"streamChannels\" must be 1 to %1 at %2 bits, not %3")
                     .arg(std::min(255, maxChannels))
                     .arg(bits)
                     .arg(channels);
        return false;
    }
    c->channels = channels;
    // A missing key gives an empty list, and unitSerial() then derives the serials.
    for (const QJsonValue v : r.value(QStringLiteral("streamUnitSerials")).toArray())
        c->unitSerials << quint16(v.toInt());

    const QString signal = r.stringValue(QStringLiteral("streamSignal"), QStringLiteral("sine"));
    if (signal != QLatin1String("sine") && signal != QLatin1String("counter")) {
        *error = QStringLiteral("\"streamSignal\" must be sine or counter, not \"%1\"").arg(signal);
        return false;
    }
    c->signal = signal == QLatin1String("counter") ? Counter : Sine;
    c->sineHz = r.value(QStringLiteral("streamSineHz")).toDouble(1000.0);

    const QString pacing = r.stringValue(QStringLiteral("streamPacing"), QStringLiteral("realtime"));
    if (pacing != QLatin1String("realtime") && pacing != QLatin1String("fast")) {
        *error = QStringLiteral("\"streamPacing\" must be realtime or fast, not \"%1\"").arg(pacing);
        return false;
    }
    c->fast = pacing == QLatin1String("fast");

    // Negative defaults here and below mean that the event does not happen.
    c->notifyCode = r.intValue(QStringLiteral("streamNotify"), -1);
    c->notifyClose = r.value(QStringLiteral("streamNotifyClose")).toBool(true);
    c->dropAfterSeconds = r.value(QStringLiteral("streamDropAfterSeconds")).toDouble(-1);
    c->endAfterSeconds = r.value(QStringLiteral("streamEndAfterSeconds")).toDouble(-1);
    c->endCode = r.intValue(QStringLiteral("streamEndCode"), 3);
    c->silentAfterSeconds = r.value(QStringLiteral("streamSilentAfterSeconds")).toDouble(-1);
    const QString clock = r.stringValue(QStringLiteral("streamClock"), QStringLiteral("session"));
    if (clock != QLatin1String("session") && clock != QLatin1String("recorder")) {
        *error = QStringLiteral("\"streamClock\" must be session or recorder, not \"%1\"").arg(clock);
        return false;
    }
    c->recorderClock = clock == QLatin1String("recorder");
    c->startTime = qint64(r.value(QStringLiteral("streamStartTime")).toDouble(-1));
    c->maxClients = r.intValue(QStringLiteral("streamMaxClients"), 0);
    return true;
}

uint16_t SimStreamConfig::framesPerChunk() const
{
    // Rounds down to whole frames: 4 channels of 24 bits make 12 bytes a frame, so 1428 / 12 = 119
    // frames.
    return uint16_t(NevStreamDataChunk::MAX_DATA_BYTES / frameBytes());
}

uint16_t SimStreamConfig::unitSerial(int channel) const
{
    // Channels count from 1, the list from 0. Channels past the end of the list get the recorder's
    // serial plus the channel: 1001 and channel 2 give 1003.
    if (channel >= 1 && channel <= unitSerials.size())
        return unitSerials.at(channel - 1);
    return uint16_t(serial + channel);
}

void SimStreamConfig::appendSamples(std::vector<uint8_t>& out, uint64_t first, uint32_t frames) const
{
    const size_t at = out.size();
    out.resize(at + frames * frameBytes());
    if (signal == Counter) {
        // The fast path of benchmarks: one loop per sample width and order.
        uint8_t* p = &out[at];
        // Cutting the number to 32 bits loses nothing, since a sample keeps at most its low 32
        // bits. With 4 channels, frame 100 starts at 400.
        uint32_t v = uint32_t(first * uint64_t(channels));
        const size_t samples = size_t(frames) * size_t(channels);
        const bool little = littleEndian;
        switch (bytesPerSample) {
        case 2:
            for (size_t i = 0; i < samples; ++i, ++v, p += 2) {
                p[little ? 0 : 1] = uint8_t(v);
                p[little ? 1 : 0] = uint8_t(v >> 8);
            }
            break;
        case 3:
            for (size_t i = 0; i < samples; ++i, ++v, p += 3) {
                p[little ? 0 : 2] = uint8_t(v);
                p[1] = uint8_t(v >> 8);
                p[little ? 2 : 0] = uint8_t(v >> 16);
            }
            break;
        // Only 4 bytes remain here, because fromRecorder() admits no widths but 16, 24 and 32
        // bits.
        default:
            for (size_t i = 0; i < samples; ++i, ++v, p += 4)
                putSample(p, v, 4, little);
            break;
        }
        return;
    }
    // Half of full scale; each channel a little later in phase than the last.
    const double full = std::ldexp(1.0, 8 * bytesPerSample - 1) - 1.0;
    // Radians per frame: 1000 Hz at a rate of 64000 repeats every 64 frames.
    const double step = 2.0 * M_PI * sineHz / double(rate);
    uint8_t* p = &out[at];
    for (uint32_t f = 0; f < frames; ++f) {
        // Taken from the absolute frame number rather than accumulated, so the wave runs on
        // smoothly across calls however the frames are split.
        const double phase = std::fmod(double(first + f) * step, 2.0 * M_PI);
        for (int ch = 0; ch < channels; ++ch, p += bytesPerSample) {
            // Each channel leads the one before by an eighth of a cycle, so channel indexes 0 and
            // 8 carry the same wave. The peak at 24 bits is about 4194304.
            const auto v = int32_t(std::lround(0.5 * full * std::sin(phase + ch * M_PI / 4)));
            putSample(p, uint32_t(v), bytesPerSample, littleEndian);
        }
    }
}
