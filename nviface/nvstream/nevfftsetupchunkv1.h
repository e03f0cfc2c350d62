// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "deserializationfactory.h"
#include "nevfftsetupchunkcommon.h"

class ByteStream;

class NVIFACE_EXPORT NevFftSetupChunkV1 : public NevFftSetupChunkCommon,
                                          public DeserializationFactory<NevFftSetupChunkV1>
{
public:
    /* The channel takes byte 20; bytes 21 to 23 are read but not decoded. */
    static constexpr unsigned SIZE = 24;

    NevFftSetupChunkV1() = default;
    ~NevFftSetupChunkV1() override = default;

    static NevFftSetupChunkV1* deserialize(ByteStream* stream);

    uint8_t version() const override { return 1; }
    uint8_t channel() const override { return m_channel; }

private:
    uint8_t m_channel = 0;
};
