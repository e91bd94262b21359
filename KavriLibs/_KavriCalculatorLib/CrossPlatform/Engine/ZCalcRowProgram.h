#pragma once
#include "ZCalcParserLib.h"
#include "ZDataEnums.h"
#include "ZDataValue.h"
#include <QList>
#include <QVector>
#include <cstddef>
#include <cstdint>
#include <utility>

struct ASTNode;
class ExperimentUID;
class ZCalcEvaluator;
class ZExpressionDataDependencyInfo;

namespace ZData
{
class IDataBundlenD;
}

// A tree of plain arithmetic and elementary functions over data columns, flattened into a sequence of
// operations on a small register array of doubles, constants folded; an assignment computes its right-hand
// side into the column and leaves the last row's value in its symbol, as the walk does. A row whose values
// leave plain reals (an empty or imaginary operand or result, an unreadable column) is left to the tree
// walk, which gives such rows their codes; a row the program computes gets the walk's value bit for bit.
// A node beyond the operations is left to the walk alone: over a block, each row walks it once and the
// program reads its value like a column's. Such a node may hold one running transform, which then folds
// each row in once: a row the program leaves is walked again with the transform's outcome replayed.
// A tree whose walked nodes would change what later rows see (an assignment, a user function, a random
// number, a second running transform, the assigned symbol read) is not compiled.
// The program answers Stale once the tree revision moved on from the one it was compiled at: every edit,
// rebinding and free of a node or symbol advances it, so a program never runs on a tree that changed.
// Like the tree, a program is run by one thread at a time.
class ZCalcRowProgram
{
public:
    enum Outcome
    {
        Computed,
        NeedsTreeWalk,
        Stale
    };

    // False when the tree holds a node that neither the operations nor the walk per node can take; the
    // program is then empty.
    bool Compile(const ASTNode* root, bool usesDegrees);
    void Clear();
    bool IsCompiledFor(const ASTNode* root, bool usesDegrees) const
    {
        return mRoot && mRoot == root && mUsesDegrees == usesDegrees;
    }
    // The tree changed since the program was compiled.
    bool IsStale() const;
    // The value at a row, its columns read from the bundle inputs the dependencies name; the value is
    // written only when Computed. A program with walked nodes leaves single rows to the walk.
    Outcome Run(unsigned int row, const QList<ZExpressionDataDependencyInfo>* dependencies,
                ZData::IDataBundlenD* bundle, ZDataValue& value);

    // The value of a curve-fit model: its parameters read from the fit's vector by their index, its
    // independent variable as a single value. NeedsTreeWalk where an index lies outside the vector.
    // Run and RunRows leave a program that reads parameters to the walk. An owner that clears the
    // program at every change of its tree may leave out the revision check.
    Outcome RunWithParameters(const QVector<ZData::CurveFit::Params>& parameters, ZDataValue& value,
                              bool checkTree = true);

    // The most rows RunRows takes at once.
    static constexpr unsigned int kBlockRows = 1024;
    // Rows first to first + count - 1 (count at most kBlockRows) of a data set, the tree checked once and
    // each column read as one range, in place where the bundle lends it; xs holds each row's x on entry.
    // Writes y into ys (and the x a walked transform gives into xs) of every row the program computes and
    // marks it in `computed`; answers how many
    // rows the ranges gave, up to and with a row that a walked node ended with a code above 1 (0 also when
    // the tree changed). The rows left unmarked are the walk's, through `evaluator`, which replays each
    // row's transform. An assigned symbol is not written here.
    unsigned int RunRows(ZCalcEvaluator& evaluator, const ExperimentUID& dataSet, unsigned int first,
                         unsigned int count, QList<ZExpressionDataDependencyInfo>* dependencies,
                         ZData::IDataBundlenD* bundle, ZDataValue* xs, ZDataValue* ys, bool* computed);
    bool WalksNodes() const { return mWalkedCount > 0; }
    // The assignment's symbol takes the value of a row computed last, as the walk leaves it.
    void Assign(double value) const
    {
        if (mAssigned)
            *mAssigned = value;
    }

private:
    enum Code : uint8_t
    {
        // Operands used as they come.
        OpAdd,
        OpSubtract,
        OpMultiply,
        OpDivide,
        OpNegate,
        OpAbsolute,
        // Operands that must be numbers.
        OpPower,
        OpMod,
        OpLess,
        OpGreater,
        OpLessEqual,
        OpGreaterEqual,
        OpEqual,
        OpNotEqual,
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
    // An operand that the operation just before computed is taken from the accumulator, and a result
    // goes to its register only when a later operation reads it from there.
    enum OperandFlags : uint8_t
    {
        AFromAccumulator = 1,
        BFromAccumulator = 2,
        KeepsResult = 4
    };
    struct Operation
    {
        Code code;
        uint8_t flags;
        uint8_t target;
        uint8_t a;
        uint8_t b;
    };
    // Where a node's value lies once emitted: a register, which holds a constant or not.
    struct Operand
    {
        uint8_t index;
        bool constant;
    };

    static constexpr int kMaxOperations = 48;
    static constexpr int kMaxColumns = 8;
    static constexpr int kMaxSymbols = 8;
    static constexpr int kMaxRegisters = 128;
    static constexpr int kMaxWalked = 8;

    static double Apply(Code code, double a, double b, bool& bad);
    // One operation over n lanes, its code known when compiled.
    template <Code code>
    static void ApplyToLanes(const double* a, const double* b, double* target, bool* bad, unsigned int n);
    using LaneOperation = void (*)(const double*, const double*, double*, bool*, unsigned int);
    template <std::size_t... codes> static const LaneOperation* LaneOperations(std::index_sequence<codes...>);
    // Where compilation stands, to go back to when a node is left to the walk after all.
    struct Mark
    {
        int registers;
        int operations;
        int columns;
        int symbols;
        int parameters;
        int walked;
        int transforms;
        bool dropsFlags;
        uint8_t lastFlags;
    };
    Mark Save() const;
    void Restore(const Mark& mark);
    bool Emit(const ASTNode* node, Operand& out);
    bool EmitNode(const ASTNode* node, Operand& out);
    bool ReadsHiddenColumn(const ASTNode* call) const;
    bool EmitWalked(const ASTNode* node, Operand& out);
    // A block's values of one column, read in place where the bundle lends them, else copied through
    // `spare`; each row's walk marks (see WalkMark) OR-ed into `marks`. False when the column cannot be read;
    // count is cut to the rows it holds.
    static bool ReadColumn(ZData::IDataBundlenD& bundle, unsigned int input, unsigned int first,
                           unsigned int& count, double* values, uint32_t* marks, QVector<ZDataValue>& spare);
    static void TakeCells(const ZDataValue* cells, unsigned int count, double* values, uint32_t* marks);
    // Each walked node at each row, in the walk's order; answers the rows kept.
    unsigned int WalkRows(ZCalcEvaluator& evaluator, const ExperimentUID& dataSet, unsigned int first,
                          unsigned int count, QList<ZExpressionDataDependencyInfo>* dependencies,
                          ZData::IDataBundlenD* bundle, ZDataValue* xs);
    static bool OperationOf(ZCalcParserLib::NodeType type, Code& code);
    bool EmitReference(const ASTNode* node, Operand& out);
    // The register read for a column, single value or parameter: the one the key has, else a new one.
    template <typename Key, int N>
    bool RegisterOf(Key key, Key (&keys)[N], uint8_t (&registers)[N], int& count, Operand& out);
    bool EmitCall(const ASTNode* node, Operand& out);
    bool EmitOperation(Code code, Operand a, Operand b, Operand& out);
    bool Constant(double value, Operand& out);
    bool Finish(unsigned int flags, ZDataValue& value);

    const ASTNode* mRoot = nullptr;
    // The node computed when the root is no assignment: the walk takes it as the root.
    const ASTNode* mComputedRoot = nullptr;
    // A walked node that the program cannot hold without changing later rows.
    bool mRefused = false;
    // Running transforms inside walked nodes.
    int mTransformCount = 0;
    uint64_t mRevision = 0;
    // The assigned symbol's value, which the walk sets at every row.
    double* mAssigned = nullptr;
    bool mUsesDegrees = false;
    // An absolute-value node gives a value without flags, so flagged input cannot be followed.
    bool mDropsFlags = false;
    uint8_t mResult = 0;
    int mRegisterCount = 0;
    int mOperationCount = 0;
    int mColumnCount = 0;
    int mSymbolCount = 0;
    uint32_t mColumns[kMaxColumns] = {};
    uint8_t mColumnRegisters[kMaxColumns] = {};
    const double* mSymbols[kMaxSymbols] = {};
    uint8_t mSymbolRegisters[kMaxSymbols] = {};
    int mParameterCount = 0;
    int32_t mParameterIndexes[kMaxSymbols] = {};
    uint8_t mParameterRegisters[kMaxSymbols] = {};
    int mWalkedCount = 0;
    const ASTNode* mWalked[kMaxWalked] = {};
    uint8_t mWalkedRegisters[kMaxWalked] = {};
    // The walked nodes' values over a block, read as cells.
    QVector<ZDataValue> mWalkedCells[kMaxWalked];
    Operation mOperations[kMaxOperations] = {};
    // The cells of a block of rows, one vector per column, kept between blocks, for columns that are not
    // lent in place.
    QVector<ZDataValue> mBlockCells[kMaxColumns];
    // A block's values, kBlockRows per column and walked node, and per row what leaves it to the walk.
    QVector<double> mBlockValues;
    uint32_t mRowMarks[kBlockRows] = {};
    // A block runs operation by operation over kLanes rows at a time: each register is a lane of that
    // many values, those of constants filled once per program.
    static constexpr unsigned int kLanes = 128;
    QVector<double> mLanes;
    bool mLanesFilled = false;
    // Constants stay where compilation put them; columns, single values and results change per row.
    double mRegisters[kMaxRegisters] = {};
};
