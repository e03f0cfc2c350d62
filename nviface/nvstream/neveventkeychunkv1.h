// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "deserializationfactory.h"
#include "neveventkeychunkcommon.h"

#include <memory>

class ByteStream;

class NVIFACE_EXPORT NevEventKeyChunkV1 : public NevEventKeyChunkCommon,
                                          public DeserializationFactory<NevEventKeyChunkV1>
{
public:
    /* The channel takes byte 16; bytes 17 to 19 are read but not decoded. */
    static constexpr unsigned SIZE = 20;

    NevEventKeyChunkV1() = default;
    ~NevEventKeyChunkV1() override = default;

    static NevEventKeyChunkV1* deserialize(ByteStream* stream);
    // The same in one allocation with its shared count: every data frame
    // carries a key.
    static std::shared_ptr<const NevEventKeyChunkV1> deserializeShared(ByteStream* stream);

    uint8_t channel() const override { return m_channel; }

private:
    void read(ByteStream* stream);

    uint8_t m_channel = 0;
};
