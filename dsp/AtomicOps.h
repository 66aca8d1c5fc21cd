// Sequentially consistent operations on a 32-bit counter shared between
// threads (full-barrier read-modify-write). Any thread.
#pragma once

#include <atomic>
#include <cstdint>

// Decrements the counter; returns the new value.
inline int32_t AtomicDec (std::atomic<int32_t>& counter)
{
    return counter.fetch_sub (1, std::memory_order_seq_cst) - 1;
}

// Increments the counter; returns the new value.
inline int32_t AtomicInc (std::atomic<int32_t>& counter)
{
    return counter.fetch_add (1, std::memory_order_seq_cst) + 1;
}

// Sets the counter to desired if it holds expected; returns whether it did.
inline bool AtomicCas (std::atomic<int32_t>& counter, int32_t expected, int32_t desired)
{
    return counter.compare_exchange_strong (expected, desired, std::memory_order_seq_cst);
}
