// SPDX-License-Identifier: MIT
#include "nevstreameventheaderpayload.h"

#include "bytestream.h"
#include "nevamplscalingchunkv0.h"
#include "nevdeviceinfochunkv0.h"
#include "nevdeviceinfochunkv1.h"
#include "nevdiagnostics.h"
#include "pelpeertext.h"
#include "neveventkeychunkv0.h"
#include "neveventkeychunkv1.h"
#include "nevfftsetupchunkv0.h"
#include "nevfftsetupchunkv1.h"
#include "nevstreamprocessor.h"
#include "nevstreamstatuschunkv0.h"
#include "nevwavsetupchunk.h"

namespace {

constexpr size_t MIN_CHUNK_BYTES = 5;

void skipRest(ByteStream* stream)
{
    stream->ignore(std::streamsize(stream->bytesAvailable()));
}

void unsupportedVersion(ByteStream* stream, const char* kind, uint8_t version)
{
    if (NevDiagnostics::enabled())
        NevDiagnostics::out() << "Unsupported " << kind << " chunk version " << int(version) << " in header. Skipping "
                              << stream->bytesAvailable() << "bytes." << std::endl;
    skipRest(stream);
}

} // namespace

NevStreamEventHeaderPayload::NevStreamEventHeaderPayload(std::shared_ptr<const NevEventKeyChunk> eventKey,
    DeviceInfoList deviceInfo, StreamStatusList streamStatus, NevStreamSetupContainer setup,
    AmplScalingList amplScaling, uint8_t numChannels, std::shared_ptr<const NevDeviceInfoChunk> arrayMaster)
    : m_eventKey(std::move(eventKey))
    , m_deviceInfo(std::move(deviceInfo))
    , m_streamStatus(std::move(streamStatus))
    , m_setup(std::move(setup))
    , m_amplScaling(std::move(amplScaling))
    , m_numChannels(numChannels)
    , m_arrayMaster(std::move(arrayMaster))
{ }

NevStreamEventHeaderPayload* NevStreamEventHeaderPayload::deserialize(ByteStream* stream)
{
    std::shared_ptr<const NevEventKeyChunk> eventKey;
    DeviceInfoList deviceInfo;
    StreamStatusList streamStatus;
    NevStreamSetupContainer setup;
    AmplScalingList amplScaling;
    std::shared_ptr<const NevDeviceInfoChunk> arrayMaster;

    while (stream->bytesAvailable() >= MIN_CHUNK_BYTES) {
        uint8_t version = 0;
        uint8_t type = 0;
        NevStreamProcessor::peekChunk(stream, &version, &type);

        switch (type) {
        case NevStreamMsgChunk::TYPE_EVENT_KEY:
            if (version == 0)
                eventKey.reset(NevEventKeyChunkV0::deserialize(stream));
            else if (version == 1)
                eventKey.reset(NevEventKeyChunkV1::deserialize(stream));
            else
                unsupportedVersion(stream, "event key", version);
            break;
        case NevStreamMsgChunk::TYPE_STREAM_STATUS:
            streamStatus.emplace_back(NevStreamStatusChunkV0::deserialize(stream));
            break;
        case NevStreamMsgChunk::TYPE_DEVICE_INFO:
            if (version == 0) {
                deviceInfo.emplace_back(NevDeviceInfoChunkV0::deserialize(stream));
            } else if (version == 1) {
                std::shared_ptr<const NevDeviceInfoChunk> info(NevDeviceInfoChunkV1::deserialize(stream));
                if (info->channel() == NevDeviceInfoChunk::ARRAY_MASTER_CHANNEL)
                    arrayMaster = std::move(info);
                else
                    deviceInfo.push_back(std::move(info));
            } else {
                unsupportedVersion(stream, "device information", version);
            }
            break;
        case NevStreamMsgChunk::TYPE_WAV_SETUP:
            setup =
                NevStreamSetupContainer(std::shared_ptr<const NevWavSetupChunk>(NevWavSetupChunk::deserialize(stream)));
            break;
        case NevStreamMsgChunk::TYPE_FFT_SETUP:
            if (version == 0)
                setup = NevStreamSetupContainer(
                    std::shared_ptr<const NevFftSetupChunk>(NevFftSetupChunkV0::deserialize(stream)));
            else if (version == 1)
                setup = NevStreamSetupContainer(
                    std::shared_ptr<const NevFftSetupChunk>(NevFftSetupChunkV1::deserialize(stream)));
            else
                unsupportedVersion(stream, "FFT setup", version);
            break;
        case NevStreamMsgChunk::TYPE_AMPL_SCALING:
            amplScaling.emplace_back(NevAmplScalingChunkV0::deserialize(stream));
            break;
        default:
            if (NevDiagnostics::enabled())
                NevDiagnostics::out() << "Unknown chunk type in header " << PelPeerText::ascii(type) << ". Skipping "
                                      << stream->bytesAvailable() << "bytes." << std::endl;
            skipRest(stream);
            break;
        }
    }

    const uint8_t numChannels = uint8_t(streamStatus.size());
    return new NevStreamEventHeaderPayload(std::move(eventKey), std::move(deviceInfo), std::move(streamStatus),
        std::move(setup), std::move(amplScaling), numChannels, std::move(arrayMaster));
}
