// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "deserializationfactory.h"
#include "nevdeviceinfochunkcommon.h"

class ByteStream;

class NVIFACE_EXPORT NevDeviceInfoChunkV0 : public NevDeviceInfoChunkCommon,
                                            public DeserializationFactory<NevDeviceInfoChunkV0>
{
public:
    static constexpr unsigned SIZE = 12;

    NevDeviceInfoChunkV0() = default;
    ~NevDeviceInfoChunkV0() override = default;

    // Returns an object made with new, so whoever receives it has to delete it.
    static NevDeviceInfoChunkV0* deserialize(ByteStream* stream);

    // A version-0 chunk names no channel: it is always channel 1.
    uint8_t channel() const override { return 1; }
};
