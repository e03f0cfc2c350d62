// SPDX-License-Identifier: MIT
#pragma once

#include "pelcommonexport.h"

#include "pelwaveventdata.h"
#include "stateevent.h"

// One record on its way into the WAV writer. A state that consumes the
// record sets `handled`; one that only changes state leaves it clear so
// that the owner dispatches the same event again.
class PELCOMMON_EXPORT WavStreamEvent : public StateEvent
{
public:
    explicit WavStreamEvent(PelWavEventData* data)
        : m_data(data)
    { }

    PelWavEventData* data() const { return m_data; }
    // Set by the state that consumes the record, through a const event.
    mutable bool handled = false;

private:
    PelWavEventData* m_data;
};
