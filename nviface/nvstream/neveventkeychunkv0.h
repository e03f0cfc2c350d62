// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "deserializationfactory.h"
#include "neveventkeychunkcommon.h"

class ByteStream;

class NVIFACE_EXPORT NevEventKeyChunkV0 : public NevEventKeyChunkCommon,
                                          public DeserializationFactory<NevEventKeyChunkV0>
{
public:
    static constexpr unsigned SIZE = 16;

    NevEventKeyChunkV0() = default;
    ~NevEventKeyChunkV0() override = default;

    static NevEventKeyChunkV0* deserialize(ByteStream* stream);

    // A version-0 key names no channel: it is always channel 1.
    uint8_t channel() const override { return 1; }
};
