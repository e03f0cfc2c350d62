// SPDX-License-Identifier: MIT
// fuzz-libs: PelQtCommon NvIface PelCommon
// Discovery frames as a fleet may send them: the bytes arrive in pieces whose
// sizes the input chooses, and every decoded frame goes through the
// controller's handling.

#include "circularbytebuffer.h"
#include "nevframepump.h"
#include "nevvantorcontroller.h"
#include "nevvantorprocessor.h"

#include <cstddef>
#include <cstdint>
#include <iostream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        std::cout.setstate(std::ios::failbit); // the decoders' diagnostic lines
        qputenv("QT_LOGGING_RULES", "*.debug=false");
        return true;
    }();
    (void)quiet;

    static NevVantorController controller;
    CircularByteBuffer ring(NevVantorController::ReceiveBufferSize);
    NevVantorProcessor processor;
    VantorMessageEvent event(&ring);
    size_t pos = 0;
    while (pos < size) {
        const size_t piece = 1 + data[pos] % 64;
        ++pos;
        const size_t n = piece < size - pos ? piece : size - pos;
        ring.write(data + pos, n);
        pos += n;
        NevFramePump::drain(processor, event, [](NevVantorCommand* msg) { controller.handleVantorMsg(msg, 0); });
    }
    return 0;
}
