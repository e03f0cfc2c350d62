// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "deserializationfactory.h"
#include "nevdeviceinfochunkcommon.h"

// Adds a channel read from the stream to the shared device information.
class ByteStream;

class NVIFACE_EXPORT NevDeviceInfoChunkV1 : public NevDeviceInfoChunkCommon,
                                            public DeserializationFactory<NevDeviceInfoChunkV1>
{
public:
    // The 12 shared bytes, one for the channel and three that are skipped.
    static constexpr unsigned SIZE = 16;

    NevDeviceInfoChunkV1() = default;
    ~NevDeviceInfoChunkV1() override = default;

    static NevDeviceInfoChunkV1* deserialize(ByteStream* stream);

    uint8_t channel() const override { return m_channel; }

private:
    // Stays 0 until deserialize() has read it.
    uint8_t m_channel = 0;
};
