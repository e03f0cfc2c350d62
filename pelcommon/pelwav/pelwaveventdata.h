#pragma once

#include "pelcommonexport.h"

// Base of every record that can be handed to the WAV writer; the writer
// tells them apart by their run-time type.
class PELCOMMON_EXPORT PelWavEventData
{
public:
    virtual ~PelWavEventData() = default;
};
