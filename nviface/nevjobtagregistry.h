// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "bytestream.h"
#include "nevjobsettingstag.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One row of the key table: how a tag is named, decoded and built.
struct NVIFACE_EXPORT NevJobTagInfo
{
    JobTagKey key;
    // Lower-case key name without the TAG_ prefix, e.g. "wav_gain".
    const char* name;
    bool isSigned;
    // The device list carries serial numbers, not one value.
    bool isList;
    NevJobSettingsTag* (*deserialize)(ByteStream* stream);
    // The same, built straight into a shared pointer (one allocation).
    std::shared_ptr<NevJobSettingsTag> (*deserializeShared)(ByteStream* stream);
    // Null for the device list.
    NevJobSettingsTag* (*fromValue)(int64_t value);
};

// Every tag class this library knows, by key. Receivers dispatch on it and
// tools use it to name, parse and print settings.
class NVIFACE_EXPORT NevJobTagRegistry
{
public:
    static const std::vector<NevJobTagInfo>& all();
    static const NevJobTagInfo* find(JobTagKey key);
    // Matches "wav_gain", "WAV_GAIN" or "TAG_WAV_GAIN".
    static const NevJobTagInfo* findByName(const std::string& name);

    // A new tag (caller owns), or null when the key is not in the table.
    static NevJobSettingsTag* deserialize(JobTagKey key, ByteStream* stream);
    static std::shared_ptr<NevJobSettingsTag> deserializeShared(JobTagKey key, ByteStream* stream);

    // The 32-bit value of a single-value tag, widened with its sign; false
    // for the device list and for tags of unknown keys.
    static bool valueOf(const NevJobSettingsTag& tag, int64_t* value);
    // The value in decimal, or the device list as comma-separated serials.
    static std::string valueText(const NevJobSettingsTag& tag);
};
