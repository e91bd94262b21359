#pragma once
#include <cstdint>

struct ASTNode;
class ZCalcEvaluationData;
class ZDataValue;

// A tree of plain arithmetic and elementary functions over data columns, flattened into a sequence of
// operations on a small stack of doubles, constants folded. A row whose values leave plain reals (an
// empty or imaginary operand or result, an unreadable column) is left to the tree walk, which gives
// every such row its codes; a row the program computes gets the walk's value bit for bit. The program
// keeps the words of the tree it was built from and answers Stale once any of them changed.
class ZCalcRowProgram
{
public:
    enum Outcome
    {
        Computed,
        NeedsTreeWalk,
        Stale
    };

    // False when the tree holds anything beyond the program's operations; the program is then empty.
    bool Compile(const ASTNode* root, bool usesDegrees);
    void Clear();
    bool IsCompiledFor(const ASTNode* root, bool usesDegrees) const
    {
        return mRoot && mRoot == root && mUsesDegrees == usesDegrees;
    }
    // The value at the context's row, read from its bundle.
    Outcome Run(const ZCalcEvaluationData& context, ZDataValue& value) const;

private:
    enum Code : uint8_t
    {
        OpPushConstant,
        OpPushColumn,
        OpPushSymbol,
        // Two operands, used as they come.
        OpAdd,
        OpSubtract,
        OpMultiply,
        OpDivide,
        // Two operands that must be numbers.
        OpPower,
        OpMod,
        OpLess,
        OpGreater,
        OpLessEqual,
        OpGreaterEqual,
        OpEqual,
        OpNotEqual,
        // One operand, used as it comes.
        OpNegate,
        OpAbsolute,
        // One operand that must be a number.
        OpSin,
        OpCos,
        OpTan,
        OpArcsin,
        OpArccos,
        OpArctan,
        OpExp,
        OpTenPower,
        OpReciprocal,
        OpAbs,
        OpSquare,
        OpLn,
        OpLog,
        OpSqrt
    };
    struct Operation
    {
        Code code;
        uint8_t column;
        double constant;
        const double* source;
    };
    struct Guard
    {
        const void* address;
        uint64_t mask;
        uint64_t expected;
    };

    static constexpr int kMaxOperations = 48;
    static constexpr int kMaxGuards = 96;
    static constexpr int kMaxColumns = 8;
    static constexpr int kMaxDepth = 16;

    static double Apply(Code code, double a, double b, bool degrees, bool& bad);
    bool Emit(const ASTNode* node);
    bool EmitCall(const ASTNode* node);
    bool EmitOperation(Code code, int operands);
    bool EmitConstant(double value);
    bool Watch(const void* address, uint64_t mask = ~uint64_t(0));
    bool WatchLinks(const ASTNode* node, bool left, bool right);
    bool StillMatches() const;

    const ASTNode* mRoot = nullptr;
    bool mUsesDegrees = false;
    // An absolute-value node gives a value without flags, so flagged input cannot be followed.
    bool mDropsFlags = false;
    int mDepth = 0;
    int mOperationCount = 0;
    int mGuardCount = 0;
    int mColumnCount = 0;
    uint32_t mColumns[kMaxColumns] = {};
    Operation mOperations[kMaxOperations] = {};
    Guard mGuards[kMaxGuards] = {};
};
