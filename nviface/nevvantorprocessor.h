// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevframecutter.h"
#include "nevvantorcommand.h"
#include "vantormessageevent.h"

#include <cstdint>

// Cuts discovery frames out of the bytes a controller pours into its ring
// buffer and decodes the replies a recorder sends on its discovery port.
class NVIFACE_EXPORT NevVantorProcessor : public NevFrameCutter
{
public:
    NevVantorProcessor() = default;

    // The last decoded frame; the taker deletes its payload, then the frame.
    NevVantorCommand* message() const { return m_message; }

protected:
    bool decodePayload(const uint8_t* payload, size_t length) override;

private:
    NevVantorCommand* m_message = nullptr;
};
