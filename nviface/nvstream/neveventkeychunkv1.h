// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "deserializationfactory.h"
#include "neveventkeychunkcommon.h"

class ByteStream;

class NVIFACE_EXPORT NevEventKeyChunkV1 : public NevEventKeyChunkCommon,
                                          public DeserializationFactory<NevEventKeyChunkV1>
{
public:
    static constexpr unsigned SIZE = 20;

    NevEventKeyChunkV1() = default;
    ~NevEventKeyChunkV1() override = default;

    static NevEventKeyChunkV1* deserialize(ByteStream* stream);

    uint8_t channel() const override { return m_channel; }

private:
    uint8_t m_channel = 0;
};
