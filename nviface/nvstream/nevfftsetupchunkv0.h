// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "deserializationfactory.h"
#include "nevfftsetupchunkcommon.h"

class ByteStream;

class NVIFACE_EXPORT NevFftSetupChunkV0 : public NevFftSetupChunkCommon,
                                          public DeserializationFactory<NevFftSetupChunkV0>
{
public:
    static constexpr unsigned SIZE = 20;

    NevFftSetupChunkV0() = default;
    ~NevFftSetupChunkV0() override = default;

    // The object is made with new, and its receiver has to delete it.
    static NevFftSetupChunkV0* deserialize(ByteStream* stream);

    uint8_t version() const override { return 0; }
    // A version-0 chunk names no channel: it reports 0.
    uint8_t channel() const override { return 0; }
};
