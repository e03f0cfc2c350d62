// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "deserializationfactory.h"
#include "neveventkeychunkcommon.h"

#include <memory>

class ByteStream;

class NVIFACE_EXPORT NevEventKeyChunkV0 : public NevEventKeyChunkCommon,
                                          public DeserializationFactory<NevEventKeyChunkV0>
{
public:
    static constexpr unsigned SIZE = 16;

    NevEventKeyChunkV0() = default;
    ~NevEventKeyChunkV0() override = default;

    static NevEventKeyChunkV0* deserialize(ByteStream* stream);
    // The same in one allocation with its shared count: every data frame
    // carries a key.
    static std::shared_ptr<const NevEventKeyChunkV0> deserializeShared(ByteStream* stream);

    // A version-0 key names no channel: it is always channel 1.
    uint8_t channel() const override { return 1; }

private:
    void read(ByteStream* stream);
};
