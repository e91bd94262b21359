#pragma once
#include <atomic>
#include <cstdint>

// One count for every expression tree and the symbols trees read: allocating or freeing a node or a
// symbol, binding a reference to a column or a symbol, retyping a symbol and forgetting cached values
// advance it. What is built from a tree (a compiled row program) holds while the count is the one it was
// built at; a node freed and another allocated at its address always moves the count on.
class ZCalcTreeRevision
{
public:
    static uint64_t Current() { return sRevision.load(std::memory_order_acquire); }
    static void Advance() { sRevision.fetch_add(1, std::memory_order_acq_rel); }

private:
    static std::atomic<uint64_t> sRevision;
};
