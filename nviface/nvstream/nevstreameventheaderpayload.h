// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "deserializationfactory.h"
#include "nevamplscalingchunk.h"
#include "nevdeviceinfochunk.h"
#include "neveventkeychunk.h"
#include "nevstreammessagepayload.h"
#include "nevstreamsetupcontainer.h"
#include "nevstreamstatuschunk.h"

#include <memory>
#include <vector>

class ByteStream;

// What the data that follows is: which device and channels, the recording
// setup, the device's state and how counts map to amplitude. Sent before
// the data frames of each event.
class NVIFACE_EXPORT NevStreamEventHeaderPayload : public NevStreamMessagePayload,
                                                   public DeserializationFactory<NevStreamEventHeaderPayload>
{
public:
    using DeviceInfoList = std::vector<std::shared_ptr<const NevDeviceInfoChunk>>;
    using StreamStatusList = std::vector<std::shared_ptr<const NevStreamStatusChunk>>;
    using AmplScalingList = std::vector<std::shared_ptr<const NevAmplScalingChunk>>;

    NevStreamEventHeaderPayload(std::shared_ptr<const NevEventKeyChunk> eventKey, DeviceInfoList deviceInfo,
        StreamStatusList streamStatus, NevStreamSetupContainer setup, AmplScalingList amplScaling, uint8_t numChannels,
        std::shared_ptr<const NevDeviceInfoChunk> arrayMaster);
    ~NevStreamEventHeaderPayload() override = default;

    // Reads chunks while at least 5 bytes remain. An unknown type, or a
    // known type of a version we cannot read, ends the parsing with a line
    // on standard output; the chunks read before it stay.
    static NevStreamEventHeaderPayload* deserialize(ByteStream* stream);

    std::shared_ptr<const NevEventKeyChunk> eventKey() const { return m_eventKey; }
    // Every device's information except the array master's, in arrival order.
    DeviceInfoList deviceInfoChunks() const { return m_deviceInfo; }
    StreamStatusList streamStatusChunks() const { return m_streamStatus; }
    // Always a container; it is empty when no setup chunk came.
    NevStreamSetupContainer streamSetupChunk() const { return m_setup; }
    AmplScalingList amplScalingChunks() const { return m_amplScaling; }
    // One stream status chunk is sent per channel.
    uint8_t numChannels() const { return m_numChannels; }
    std::shared_ptr<const NevDeviceInfoChunk> arrayMasterInfo() const { return m_arrayMaster; }
    bool isArray() const { return m_arrayMaster != nullptr; }

private:
    std::shared_ptr<const NevEventKeyChunk> m_eventKey;
    DeviceInfoList m_deviceInfo;
    StreamStatusList m_streamStatus;
    NevStreamSetupContainer m_setup;
    AmplScalingList m_amplScaling;
    uint8_t m_numChannels;
    std::shared_ptr<const NevDeviceInfoChunk> m_arrayMaster;
};
