// SPDX-License-Identifier: MIT
#include "nevtagpool.h"

#include <cstdint>

namespace {

// Blocks are kept by size class of 16 bytes up to 2 KiB; a value tag with
// its control block takes two or three classes' worth, a stream's data
// chunk about a hundred.
constexpr size_t kGranule = 16;
constexpr size_t kClasses = 128;
// Enough for a few job setups in flight; beyond that freed blocks go back
// to the heap. Large blocks come one or two at a time.
constexpr size_t kCachedPerClass = 1024;
constexpr size_t kCachedLarge = 64;
constexpr size_t kSmallClasses = 16;

struct FreeBlock
{
    FreeBlock* next;
};

// Trivially destructible, so that it stays readable while the thread's
// other objects are destroyed: a tag freed after the reaper ran goes
// straight to the heap. One thread-local object, one look-up per call.
struct Cache
{
    FreeBlock* heads[kClasses];
    uint16_t counts[kClasses];
    bool armed;
    bool gone;
};

thread_local Cache t_cache;

// Hands the cached blocks back when the thread ends.
struct Reaper
{
    ~Reaper()
    {
        Cache& cache = t_cache;
        cache.gone = true;
        for (FreeBlock*& head : cache.heads) {
            while (head) {
                FreeBlock* next = head->next;
                ::operator delete(head);
                head = next;
            }
        }
    }
};

thread_local Reaper t_reaper;

size_t classOf(size_t bytes)
{
    return (bytes + kGranule - 1) / kGranule - 1;
}

} // namespace

void* NevTagPool::allocate(size_t bytes)
{
    const size_t c = classOf(bytes);
    Cache& cache = t_cache;
    if (c >= kClasses || cache.gone)
        return ::operator new(bytes);
    if (FreeBlock* block = cache.heads[c]) {
        cache.heads[c] = block->next;
        --cache.counts[c];
        return block;
    }
    if (!cache.armed) {
        // Touching the reaper is what registers its destructor.
        static_cast<void>(&t_reaper);
        cache.armed = true;
    }
    return ::operator new((c + 1) * kGranule);
}

void NevTagPool::deallocate(void* block, size_t bytes) noexcept
{
    const size_t c = classOf(bytes);
    Cache& cache = t_cache;
    if (c >= kClasses || !cache.armed || cache.gone ||
        cache.counts[c] >= (c < kSmallClasses ? kCachedPerClass : kCachedLarge)) {
        ::operator delete(block);
        return;
    }
    auto* free = static_cast<FreeBlock*>(block);
    free->next = cache.heads[c];
    cache.heads[c] = free;
    ++cache.counts[c];
}
