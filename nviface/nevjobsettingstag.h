// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "iserializable.h"
#include "nevtagkey.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

using JobTagKey = uint16_t;

// Base of every job settings tag: a fixed key and one value. serialize()
// writes the value length and the value; the job setup command writes the
// key in front of it.
class NVIFACE_EXPORT NevJobSettingsTag : public ISerializable
{
public:
    explicit NevJobSettingsTag(JobTagKey key)
        : m_key(key)
    { }
    ~NevJobSettingsTag() override = default;

    JobTagKey key() const { return m_key; }

    // What serialize() adds to the size, so that a sender can check a
    // command fits its frame before writing any of it.
    virtual size_t serializedSize() const = 0;

private:
    JobTagKey m_key;
};

// A job's recording settings: one tag per key, ordered by key. Copying the
// map shares the tags.
using JobSettingsMap = std::map<JobTagKey, std::shared_ptr<NevJobSettingsTag>>;
