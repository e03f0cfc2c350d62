// SPDX-License-Identifier: MIT
// fuzz-libs: PelCommon
// WAV headers as files from anywhere may hold them: the header reader fed in
// pieces whose sizes the input chooses, and the INFO reader over the whole
// input as a LIST payload.

#include "bytestream.h"
#include "circularbytebuffer.h"
#include "pelwavheaderprocessor.h"
#include "pelwavinfodatahf.h"

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        std::cout.setstate(std::ios::failbit); // the reader's "Ignoring tag" lines
        return true;
    }();
    (void)quiet;

    {
        ByteStream stream(data, size);
        std::unique_ptr<PelWavInfoDataHF> info(PelWavInfoDataHF::deserialize(&stream));
        (void)info->datetimeStr();
    }

    CircularByteBuffer ring(1024);
    PelWavHeaderProcessor proc;
    size_t pos = 0;
    const size_t step = size ? 1 + data[0] % 97 : 1;
    while (!proc.isAtEndState()) {
        const size_t n = std::min(std::min(step, size - pos), size_t(ring.freeSpace()));
        if (n == 0)
            break;
        ring.write(data + pos, n);
        pos += n;
        WavReadEvent ev(&ring);
        int guard = 0;
        do {
            proc.dispatch(&ev);
        } while (!proc.needMoreData() && !proc.isAtEndState() && ++guard < 64);
    }
    if (PelWavHeader* h = proc.header())
        (void)(h->fmt()->bytesPerSec() + (h->info() ? h->info()->serialNo(1) : 0) + h->dataSize() + proc.formatCode());
    return 0;
}
