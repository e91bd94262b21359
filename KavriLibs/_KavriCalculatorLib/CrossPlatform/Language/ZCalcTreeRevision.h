#pragma once
#include <atomic>
#include <cstdint>

// One count for every expression tree and the symbols trees read. It moves on in the edits every change
// of a built tree goes through: allocating and freeing a node (ZCalcNodeHelper) or a symbol
// (ZCalcSymbolContainer), retyping a node, binding it to a symbol or a column and forgetting its cached
// value (ASTNode), retyping a symbol (symbol). What is built from a tree (a compiled row program) holds
// while the count is the one it was built at; a node freed and another allocated at its address always
// moves the count on.
class ZCalcTreeRevision
{
public:
    static uint64_t Current() { return sRevision.load(std::memory_order_acquire); }
    static void Advance() { sRevision.fetch_add(1, std::memory_order_acq_rel); }

private:
    static std::atomic<uint64_t> sRevision;
};
