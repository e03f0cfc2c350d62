// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Builds the bytes of stream chunks, as a recorder sends them: for a
// simulated recorder and for tests that need real payloads. Each call
// appends one chunk to `out`; bytes 2 and 3 carry the chunk's length.
class NVIFACE_EXPORT NevStreamChunkWriter
{
public:
    using Bytes = std::vector<uint8_t>;

    static void eventKeyV0(Bytes& out, uint32_t timeStamp, uint64_t seqNum);
    static void eventKeyV1(Bytes& out, uint32_t timeStamp, uint64_t seqNum, uint8_t channel);
    static void deviceInfoV0(Bytes& out, uint8_t model, const uint8_t fwVer[3], uint16_t serialNo, int16_t sensitivity);
    static void deviceInfoV1(
        Bytes& out, uint8_t model, const uint8_t fwVer[3], uint16_t serialNo, int16_t sensitivity, uint8_t channel);
    static void streamStatus(Bytes& out, int16_t temperature, uint16_t humidity, int8_t batteryPercent,
        uint8_t batteryStat, uint8_t dataEpoch, uint8_t channel);
    static void wavSetup(Bytes& out, uint32_t sampleRate, uint16_t gain, uint8_t format, uint8_t channel);
    static void fftSetupV0(Bytes& out, uint32_t sampleRate, uint16_t numPoints, int16_t refLevel, uint16_t procType,
        uint16_t samplesBtwFfts, uint16_t accumCount, uint16_t weighting);
    static void fftSetupV1(Bytes& out, uint32_t sampleRate, uint16_t numPoints, int16_t refLevel, uint16_t procType,
        uint16_t samplesBtwFfts, uint16_t accumCount, uint16_t weighting, uint8_t channel);
    static void amplScaling(Bytes& out, uint8_t channel, uint8_t units, uint8_t bytesPerSamp, int32_t maxCount,
        int32_t minCount, int32_t maxAmplitude, int32_t minAmplitude);
    // `samples` holds numSamples frames of numChannels samples in the
    // format's byte order. A block of more than 1428 bytes is not a valid
    // chunk: nothing is appended and false returned.
    static bool streamData(Bytes& out, uint32_t sampleNum, uint8_t numChannels, uint8_t format, uint16_t numSamples,
        const uint8_t* samples);
    // The same chunk's first 12 bytes only, for a writer that appends the
    // samples itself right after them.
    static bool streamDataHeader(
        Bytes& out, uint32_t sampleNum, uint8_t numChannels, uint8_t format, uint16_t numSamples);

private:
    static uint8_t* open(Bytes& out, uint8_t type, uint8_t version, size_t size);
};
