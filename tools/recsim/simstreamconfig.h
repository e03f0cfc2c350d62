// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

class SimRecorder;

// What one recorder's data stream sends, from its keys in the fleet file
// (README.md, section "stream"), and the samples it sends.
class SimStreamConfig
{
public:
    enum Signal
    {
        Sine,
        Counter
    };

    quint16 serial = 0;
    uint8_t model = 0;
    uint8_t firmware[3] = {2, 1, 0};
    int16_t sensitivity = -1650; // tenths of a dB re 1 V/µPa, as the stream carries it
    uint16_t gain = 1;

    uint32_t rate = 64000;
    int bytesPerSample = 3;
    bool littleEndian = false;
    int channels = 1;
    Signal signal = Sine;
    double sineHz = 1000.0;
    bool fast = false;

    bool array = false;
    QList<quint16> unitSerials;
    bool deviceInfo = true; // false: a single recorder's headers carry no device information

    int notifyCode = -1; // answer the start with this notification
    bool notifyClose = true; // and hang up after it
    double dropAfterSeconds = -1;
    double endAfterSeconds = -1;
    double silentAfterSeconds = -1; // then send nothing, the connection kept
    int endCode = 3;
    qint64 startTime = -1; // event time of the first sample; -1: now
    int maxClients = 0; // 0: any number of streams at once
    // The recorder's own sample clock runs on between connections: a
    // stream starts at this second of it instead of at sample 0.
    bool recorderClock = false;
    uint64_t firstSecond = 0;

    static bool fromRecorder(const SimRecorder& recorder, SimStreamConfig* config, QString* error);

    uint8_t format() const { return uint8_t(bytesPerSample | (littleEndian ? 0x80 : 0)); }
    size_t frameBytes() const { return size_t(channels) * size_t(bytesPerSample); }
    // Sample frames in one data chunk: as many as fit its 1428 bytes.
    uint16_t framesPerChunk() const;
    uint16_t unitSerial(int channel) const;

    // Appends `frames` sample frames starting at frame `first`. The counter
    // signal numbers every sample of the stream, channel by channel, so a
    // receiver can check every byte: sample c of frame n holds
    // (n * channels + c) modulo 2^bits.
    void appendSamples(std::vector<uint8_t>& out, uint64_t first, uint32_t frames) const;
};
