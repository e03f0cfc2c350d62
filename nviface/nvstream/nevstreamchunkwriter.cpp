// SPDX-License-Identifier: MIT
#include "nevstreamchunkwriter.h"

#include "pelendian.h"
#include "nevstreamdatachunkv0.h"
#include "nevstreammsgchunk.h"

#include <cstring>

namespace {

// The fields both versions of a chunk share; version 1 puts the channel
// after them.
void putEventKey(uint8_t* p, uint32_t timeStamp, uint64_t seqNum)
{
    PelEndian::storeBE<uint32_t>(p + 4, timeStamp);
    PelEndian::storeBE<uint32_t>(p + 8, uint32_t(seqNum >> 32));
    PelEndian::storeBE<uint32_t>(p + 12, uint32_t(seqNum));
}

void putDeviceInfo(uint8_t* p, uint8_t model, const uint8_t fwVer[3], uint16_t serialNo, int16_t sensitivity)
{
    p[4] = model;
    std::memcpy(p + 5, fwVer, 3);
    PelEndian::storeBE<uint16_t>(p + 8, serialNo);
    PelEndian::storeBE<uint16_t>(p + 10, uint16_t(sensitivity));
}

void putFftSetup(uint8_t* p, uint32_t sampleRate, uint16_t numPoints, int16_t refLevel, uint16_t procType,
    uint16_t samplesBtwFfts, uint16_t accumCount, uint16_t weighting)
{
    PelEndian::storeBE<uint32_t>(p + 4, sampleRate);
    PelEndian::storeBE<uint16_t>(p + 8, numPoints);
    PelEndian::storeBE<uint16_t>(p + 10, uint16_t(refLevel));
    PelEndian::storeBE<uint16_t>(p + 12, procType);
    PelEndian::storeBE<uint16_t>(p + 14, samplesBtwFfts);
    PelEndian::storeBE<uint16_t>(p + 16, accumCount);
    PelEndian::storeBE<uint16_t>(p + 18, weighting);
}

} // namespace

uint8_t* NevStreamChunkWriter::open(Bytes& out, uint8_t type, uint8_t version, size_t size)
{
    const size_t at = out.size();
    out.resize(at + size, 0);
    uint8_t* p = &out[at];
    p[0] = type;
    p[1] = version;
    PelEndian::storeBE<uint16_t>(p + 2, uint16_t(size));
    return p;
}

void NevStreamChunkWriter::eventKeyV0(Bytes& out, uint32_t timeStamp, uint64_t seqNum)
{
    putEventKey(open(out, NevStreamMsgChunk::TYPE_EVENT_KEY, 0, 16), timeStamp, seqNum);
}

void NevStreamChunkWriter::eventKeyV1(Bytes& out, uint32_t timeStamp, uint64_t seqNum, uint8_t channel)
{
    uint8_t* p = open(out, NevStreamMsgChunk::TYPE_EVENT_KEY, 1, 20);
    putEventKey(p, timeStamp, seqNum);
    p[16] = channel;
}

void NevStreamChunkWriter::deviceInfoV0(
    Bytes& out, uint8_t model, const uint8_t fwVer[3], uint16_t serialNo, int16_t sensitivity)
{
    putDeviceInfo(open(out, NevStreamMsgChunk::TYPE_DEVICE_INFO, 0, 12), model, fwVer, serialNo, sensitivity);
}

void NevStreamChunkWriter::deviceInfoV1(
    Bytes& out, uint8_t model, const uint8_t fwVer[3], uint16_t serialNo, int16_t sensitivity, uint8_t channel)
{
    uint8_t* p = open(out, NevStreamMsgChunk::TYPE_DEVICE_INFO, 1, 16);
    putDeviceInfo(p, model, fwVer, serialNo, sensitivity);
    p[12] = channel;
}

void NevStreamChunkWriter::streamStatus(Bytes& out, int16_t temperature, uint16_t humidity, int8_t batteryPercent,
    uint8_t batteryStat, uint8_t dataEpoch, uint8_t channel)
{
    uint8_t* p = open(out, NevStreamMsgChunk::TYPE_STREAM_STATUS, 0, 24);
    PelEndian::storeBE<uint16_t>(p + 4, uint16_t(temperature));
    PelEndian::storeBE<uint16_t>(p + 6, humidity);
    p[8] = uint8_t(batteryPercent);
    p[9] = batteryStat;
    p[10] = dataEpoch;
    p[11] = channel;
}

void NevStreamChunkWriter::wavSetup(Bytes& out, uint32_t sampleRate, uint16_t gain, uint8_t format, uint8_t channel)
{
    uint8_t* p = open(out, NevStreamMsgChunk::TYPE_WAV_SETUP, 0, 12);
    PelEndian::storeBE<uint32_t>(p + 4, sampleRate);
    PelEndian::storeBE<uint16_t>(p + 8, gain);
    p[10] = format;
    p[11] = channel;
}

void NevStreamChunkWriter::fftSetupV0(Bytes& out, uint32_t sampleRate, uint16_t numPoints, int16_t refLevel,
    uint16_t procType, uint16_t samplesBtwFfts, uint16_t accumCount, uint16_t weighting)
{
    putFftSetup(open(out, NevStreamMsgChunk::TYPE_FFT_SETUP, 0, 20), sampleRate, numPoints, refLevel, procType,
        samplesBtwFfts, accumCount, weighting);
}

void NevStreamChunkWriter::fftSetupV1(Bytes& out, uint32_t sampleRate, uint16_t numPoints, int16_t refLevel,
    uint16_t procType, uint16_t samplesBtwFfts, uint16_t accumCount, uint16_t weighting, uint8_t channel)
{
    uint8_t* p = open(out, NevStreamMsgChunk::TYPE_FFT_SETUP, 1, 24);
    putFftSetup(p, sampleRate, numPoints, refLevel, procType, samplesBtwFfts, accumCount, weighting);
    p[20] = channel;
}

void NevStreamChunkWriter::amplScaling(Bytes& out, uint8_t channel, uint8_t units, uint8_t bytesPerSamp,
    int32_t maxCount, int32_t minCount, int32_t maxAmplitude, int32_t minAmplitude)
{
    uint8_t* p = open(out, NevStreamMsgChunk::TYPE_AMPL_SCALING, 0, 24);
    p[4] = channel;
    p[5] = units;
    p[7] = bytesPerSamp;
    PelEndian::storeBE<uint32_t>(p + 8, uint32_t(maxCount));
    PelEndian::storeBE<uint32_t>(p + 12, uint32_t(minCount));
    PelEndian::storeBE<uint32_t>(p + 16, uint32_t(maxAmplitude));
    PelEndian::storeBE<uint32_t>(p + 20, uint32_t(minAmplitude));
}

bool NevStreamChunkWriter::streamData(
    Bytes& out, uint32_t sampleNum, uint8_t numChannels, uint8_t format, uint16_t numSamples, const uint8_t* samples)
{
    if (!streamDataHeader(out, sampleNum, numChannels, format, numSamples))
        return false;
    const size_t bytes = NevStreamDataChunkV0::announcedBytes(numChannels, format, numSamples);
    if (bytes)
        out.insert(out.end(), samples, samples + bytes);
    return true;
}

bool NevStreamChunkWriter::streamDataHeader(
    Bytes& out, uint32_t sampleNum, uint8_t numChannels, uint8_t format, uint16_t numSamples)
{
    const size_t bytes = NevStreamDataChunkV0::announcedBytes(numChannels, format, numSamples);
    if (bytes > NevStreamDataChunk::MAX_DATA_BYTES)
        return false;
    const size_t at = out.size();
    open(out, NevStreamMsgChunk::TYPE_STREAM_DATA, 0, NevStreamDataChunkV0::HEADER_SIZE);
    uint8_t* p = &out[at];
    PelEndian::storeBE<uint16_t>(p + 2, uint16_t(NevStreamDataChunkV0::HEADER_SIZE + bytes));
    PelEndian::storeBE<uint32_t>(p + 4, sampleNum);
    p[8] = numChannels;
    p[9] = format;
    PelEndian::storeBE<uint16_t>(p + 10, numSamples);
    return true;
}
