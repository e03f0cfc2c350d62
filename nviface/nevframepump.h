// SPDX-License-Identifier: MIT
#pragma once

#include "nevcontrolprocessor.h"
#include "nevstreamprocessor.h"
#include "nevvantorprocessor.h"

#include <type_traits>
#include <utility>

// The one way to run a processor over bytes just appended to its ring
// buffer: clear out-of-data, dispatch until out of data, and hand every
// finished message to the caller, who owns it (and its payload) from then
// on. Each processor spells the steps its own way; these overloads pick
// the right spelling.
namespace NevFramePump {

inline void resume(NevFrameCutter& processor)
{
    processor.setOutOfData(false);
}
inline void resume(NevStreamProcessor& processor)
{
    processor.notifyDataAvailable();
}

inline NevVantorCommand* take(NevVantorProcessor& processor)
{
    return processor.message();
}
inline NevControlMessage* take(NevControlProcessor& processor)
{
    return processor.message();
}
inline NevStreamMessage* take(NevStreamProcessor& processor)
{
    return processor.takeMessage();
}

// onMessage takes the message; when it returns bool, false stops the pump
// with the rest of the buffer left where it is, and drain returns false.
template <typename Processor, typename Event, typename OnMessage>
bool drain(Processor& processor, Event& event, OnMessage&& onMessage)
{
    resume(processor);
    while (!processor.outOfData()) {
        processor.dispatch(&event);
        if (!processor.isAtEndState() || !processor.message())
            continue;
        auto* message = take(processor);
        if constexpr (std::is_same_v<decltype(onMessage(message)), bool>) {
            if (!onMessage(message))
                return false;
        } else {
            onMessage(message);
        }
    }
    return true;
}

} // namespace NevFramePump
