// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <new>

// Blocks for the shared job settings tags a response decoder builds by the
// dozen per response and frees as soon as the caller is done with it. Freed
// blocks wait in a small per-thread cache for the next response instead of
// going back to malloc. A block may be freed on any thread: every block is
// an ordinary operator-new block, and a thread's cache only ever holds
// blocks that thread freed.
namespace NevTagPool {

void* allocate(size_t bytes);
void deallocate(void* block, size_t bytes) noexcept;

// For std::allocate_shared: one tag and its control block in one pooled
// block.
template <typename T>
struct Allocator
{
    using value_type = T;

    Allocator() = default;
    // Implicit on purpose: the standard containers convert an allocator
    // between element types by copy-initialisation.
    template <typename U>
    Allocator(const Allocator<U>&) noexcept // NOLINT(google-explicit-constructor)
    { }

    T* allocate(size_t n)
    {
        return n == 1 ? static_cast<T*>(NevTagPool::allocate(sizeof(T)))
                      : static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept
    {
        if (n == 1)
            NevTagPool::deallocate(p, sizeof(T));
        else
            ::operator delete(p);
    }

    template <typename U>
    bool operator==(const Allocator<U>&) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!=(const Allocator<U>&) const noexcept
    {
        return false;
    }
};

} // namespace NevTagPool
