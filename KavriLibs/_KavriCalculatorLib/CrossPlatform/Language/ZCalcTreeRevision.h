#pragma once
#include <atomic>
#include <cstdint>

struct ASTNode;
struct symbol;

// One count for every expression tree and the symbols trees read. Only the nodes' and the symbols' own
// setters move it on, and every change of a built tree goes through them: allocating and freeing a node or
// a symbol, and each write of what a node or a symbol means. What is built from a tree (a compiled row
// program) holds while the count is the one it was built at; a node freed and another allocated at its
// address always moves the count on.
class ZCalcTreeRevision
{
public:
    static uint64_t Current() { return sRevision.load(std::memory_order_acquire); }

private:
    friend struct ASTNode;
    friend struct symbol;

    static void Advance() { sRevision.fetch_add(1, std::memory_order_acq_rel); }

    static std::atomic<uint64_t> sRevision;
};
