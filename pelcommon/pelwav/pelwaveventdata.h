// SPDX-License-Identifier: MIT
#pragma once

#include "pelcommonexport.h"

#include <cstdint>

// Base of every record that can be handed to the WAV writer. Each record
// says what it is, so that the writer, which sees a record for every few
// hundred sample bytes, tells them apart without asking the run-time type.
class PELCOMMON_EXPORT PelWavEventData
{
public:
    enum class Kind : uint8_t
    {
        Other,
        InfoHCI,
        InfoHF,
        Setup,
        Data,
        Format
    };

    PelWavEventData() = default;
    virtual ~PelWavEventData() = default;

    Kind kind() const { return m_kind; }

protected:
    explicit PelWavEventData(Kind kind)
        : m_kind(kind)
    { }

private:
    Kind m_kind = Kind::Other;
};
