#include "ZCalcRowProgram.h"
#include "ASTNode.h"
#include "IDataBundlenD.h"
#include "ZCalcEvaluationData.h"
#include "ZCalcEvaluator.h"
#include "ZCalcNodeVisitor.h"
#include "ZCalcTransformHelper.h"
#include "ZCalcTreeRevision.h"
#include "ZDataValue.h"
#include "ZDataValueRun.h"
#include "ZDataValueRunVisitor.h"
#include "ZStoredRecordBlocks.h"
#include "symbol.h"
#include "_Angles.h"
#include <algorithm>
#include <cmath>
#include <cstring>

using namespace ZCalcParserLib;

namespace
{
// Dividing by a power of two gives the same double as multiplying by its exact inverse.
bool HasExactInverse(double value)
{
    int exponent;
    return std::isfinite(value) && std::frexp(value, &exponent) == 0.5 && std::isnormal(1.0 / value);
}
} // namespace

// The walk's result on plain reals; `bad` where the walk gives an empty or imaginary value instead: a
// logarithm or square root of a negative number, or a NaN operand it tests. A NaN operand gives a NaN
// result except in comparisons and powers, and a NaN result is left to the walk, so only those test it.
[[gnu::always_inline]] inline double ZCalcRowProgram::Apply(Code code, double a, double b, bool& bad)
{
    switch (code)
    {
    case OpAdd:
        return a + b;
    case OpSubtract:
        return a - b;
    case OpMultiply:
        return a * b;
    case OpDivide:
        return a / b;
    case OpNegate:
        return a * -1.0;
    case OpAbsolute:
        return std::fabs(a);
    case OpPower:
        bad |= std::isnan(a) | std::isnan(b);
        return b == 2.0 ? a * a : std::pow(a, b);
    case OpMod:
        return std::fmod(a, b);
    case OpLess:
        bad |= std::isnan(a) | std::isnan(b);
        return ZDataValueOps::Precedes(a, b) ? 1.0 : 0.0;
    case OpGreater:
        bad |= std::isnan(a) | std::isnan(b);
        return ZDataValueOps::Precedes(b, a) ? 1.0 : 0.0;
    case OpLessEqual:
        bad |= std::isnan(a) | std::isnan(b);
        return ZDataValueOps::Precedes(b, a) ? 0.0 : 1.0;
    case OpGreaterEqual:
        bad |= std::isnan(a) | std::isnan(b);
        return ZDataValueOps::Precedes(a, b) ? 0.0 : 1.0;
    case OpEqual:
        bad |= std::isnan(a) | std::isnan(b);
        return ZDataValueOps::Approx(a, b) ? 1.0 : 0.0;
    case OpNotEqual:
        bad |= std::isnan(a) | std::isnan(b);
        return ZDataValueOps::Approx(a, b) ? 0.0 : 1.0;
    case OpSin:
        return std::sin(a);
    case OpCos:
        return std::cos(a);
    case OpTan:
        return std::tan(a);
    case OpArcsin:
        return std::asin(a);
    case OpArccos:
        return std::acos(a);
    case OpArctan:
        return std::atan(a);
    case OpExp:
        return std::exp(a);
    case OpTenPower:
        return std::pow(10.0, a);
    case OpReciprocal:
        return 1.0 / a;
    case OpAbs:
        return std::fabs(a);
    case OpSquare:
        return a * a;
    case OpLn:
        bad |= a < 0.0;
        return std::log(a);
    case OpLog:
        return std::log10(a);
    case OpSqrt:
        // The walk takes the root of the magnitude: sqrt(-0.0) is +0.0 there.
        bad |= a < 0.0;
        return std::sqrt(std::fabs(a));
    }
    bad = true;
    return 0.0;
}

template <ZCalcRowProgram::Code code>
void ZCalcRowProgram::ApplyToLanes(const double* a, const double* b, double* target, bool* bad,
                                   unsigned int n)
{
    for (unsigned int i = 0; i < n; ++i)
        target[i] = Apply(code, a[i], b[i], bad[i]);
}

template <std::size_t... codes>
const ZCalcRowProgram::LaneOperation* ZCalcRowProgram::LaneOperations(std::index_sequence<codes...>)
{
    static const LaneOperation table[] = {&ApplyToLanes<Code(codes)>...};
    return table;
}

void ZCalcRowProgram::Clear()
{
    mRoot = nullptr;
    mRevision = 0;
    mAssigned = nullptr;
    mDropsFlags = false;
    mResult = 0;
    mRegisterCount = 0;
    mOperationCount = 0;
    mColumnCount = 0;
    mSymbolCount = 0;
    mParameterCount = 0;
    mWalkedCount = 0;
    mComputedRoot = nullptr;
    mRefused = false;
    mTransformCount = 0;
    mLanesFilled = false;
}

bool ZCalcRowProgram::Compile(const ASTNode* root, bool usesDegrees)
{
    Clear();
    // Read before the tree: an edit while compiling leaves the program stale.
    const uint64_t revision = ZCalcTreeRevision::Current();
    mUsesDegrees = usesDegrees;
    // An assignment at the root gives the value of its right-hand side, also left in its symbol; a cached
    // root is a constant that the walk no longer assigns.
    const ASTNode* computed = root;
    if (root && root->type == Assignment && root->state != Evaluated)
    {
        if (root->left.sym)
            mAssigned = root->left.sym->RunningValueAddress();
        computed = root->right.node;
    }
    else
    {
        mComputedRoot = root;
    }
    Operand result;
    if (!computed || !Emit(computed, result))
    {
        Clear();
        return false;
    }
    // A right-hand side that reads its own symbol would see the previous row's value.
    for (int i = 0; i < mSymbolCount; ++i)
    {
        if (mAssigned && mSymbols[i] == mAssigned)
        {
            Clear();
            return false;
        }
    }
    mResult = result.index;
    mRoot = root;
    mRevision = revision;
    return true;
}

bool ZCalcRowProgram::IsStale() const
{
    return ZCalcTreeRevision::Current() != mRevision;
}

bool ZCalcRowProgram::Constant(double value, Operand& out)
{
    if (mRegisterCount == kMaxRegisters)
        return false;
    mRegisters[mRegisterCount] = value;
    out = {uint8_t(mRegisterCount++), true};
    return true;
}

bool ZCalcRowProgram::EmitOperation(Code code, Operand a, Operand b, Operand& out)
{
    const bool unary = code == OpNegate || code == OpAbsolute || code >= OpSin;
    if (a.constant && (unary || b.constant))
    {
        // Folded with the arithmetic a row would use.
        bool bad = false;
        const double value = Apply(code, mRegisters[a.index], mRegisters[unary ? a.index : b.index], bad);
        return !bad && Constant(value, out);
    }
    if (b.constant && !unary)
    {
        const double constant = mRegisters[b.index];
        if (code == OpPower && constant == 2.0)
        {
            code = OpSquare;
        }
        else if (code == OpDivide && HasExactInverse(constant))
        {
            if (!Constant(1.0 / constant, b))
                return false;
            code = OpMultiply;
        }
    }
    if (mOperationCount == kMaxOperations || mRegisterCount == kMaxRegisters)
        return false;
    const bool oneOperand = unary || code == OpSquare;
    uint8_t flags = KeepsResult;
    Operation* previous = mOperationCount ? &mOperations[mOperationCount - 1] : nullptr;
    if (previous && !a.constant && previous->target == a.index)
        flags |= oneOperand ? AFromAccumulator | BFromAccumulator : AFromAccumulator;
    else if (previous && !oneOperand && !b.constant && previous->target == b.index)
        flags |= BFromAccumulator;
    if (flags != KeepsResult)
        previous->flags &= ~KeepsResult;
    out = {uint8_t(mRegisterCount++), false};
    mOperations[mOperationCount++] = {code, flags, out.index, a.index, oneOperand ? a.index : b.index};
    return true;
}

ZCalcRowProgram::Mark ZCalcRowProgram::Save() const
{
    return {mRegisterCount,
            mOperationCount,
            mColumnCount,
            mSymbolCount,
            mParameterCount,
            mWalkedCount,
            mTransformCount,
            mDropsFlags,
            mOperationCount ? mOperations[mOperationCount - 1].flags : uint8_t(0)};
}

void ZCalcRowProgram::Restore(const Mark& mark)
{
    mRegisterCount = mark.registers;
    mOperationCount = mark.operations;
    mColumnCount = mark.columns;
    mSymbolCount = mark.symbols;
    mParameterCount = mark.parameters;
    mWalkedCount = mark.walked;
    mTransformCount = mark.transforms;
    mDropsFlags = mark.dropsFlags;
    if (mOperationCount)
        mOperations[mOperationCount - 1].flags = mark.lastFlags;
}

bool ZCalcRowProgram::Emit(const ASTNode* node, Operand& out)
{
    if (!node || mRefused)
        return false;
    // The walk answers a cached node without looking below it.
    if (node->state == Evaluated)
        return Constant(node->value, out);
    // What the operations cannot hold is walked, the node whole: what it emitted below is taken back.
    const Mark mark = Save();
    if (EmitNode(node, out))
        return true;
    if (mRefused)
        return false;
    Restore(mark);
    return EmitWalked(node, out);
}

bool ZCalcRowProgram::EmitWalked(const ASTNode* node, Operand& out)
{
    if (mWalkedCount == kMaxWalked || mRegisterCount == kMaxRegisters)
        return false;
    bool refused = false;
    int transforms = 0;
    ZCalcNodeVisitor::Walk(
        node,
        [this, &refused, &transforms](const ASTNode* visited)
        {
            if (refused || visited->state == Evaluated)
                return false;
            switch (visited->type)
            {
            // These change symbols that later rows or other nodes read.
            case Assignment:
            case BadAssignment:
            case StatementList:
            case UserFunctionCall:
            case UserFunctionDeclaration:
                refused = true;
                return false;
            case FunctionCall:
                refused = visited->left.sym && visited->left.sym->functionType == FuncRandom;
                return !refused;
            case Reference:
                // Within a block the assigned symbol keeps the value of the block before.
                refused = visited->left.sym && visited->left.sym->RunningValueAddress() == mAssigned;
                return false;
            case TransformedCall:
                // A hidden column's call reads the column and leaves its arguments alone.
                if (ReadsHiddenColumn(visited))
                    return false;
                ++transforms;
                return true;
            default:
                return true;
            }
        });
    mTransformCount += transforms;
    // Two running transforms would each need their outcome replayed.
    if (refused || mTransformCount > 1)
    {
        mRefused = true;
        return false;
    }
    return RegisterOf(node, mWalked, mWalkedRegisters, mWalkedCount, out);
}

bool ZCalcRowProgram::ReadsHiddenColumn(const ASTNode* call) const
{
    // A data function with a hidden column is read from it, except at the root, where it is computed.
    const ZCalcTransformedCall* holder = call->left.transform;
    return holder && !holder->GetDataSourceID().IsNull() && call != mComputedRoot;
}

bool ZCalcRowProgram::EmitNode(const ASTNode* node, Operand& out)
{
    switch (node->type)
    {
    case NumberLiteral:
        return Constant(node->left.number, out);
    case DegreesLiteral:
        return Constant(mUsesDegrees ? node->left.number : node->left.number * kRadiansPerDegree, out);
    case Reference:
        return EmitReference(node, out);
    case FunctionCall:
        return EmitCall(node, out);
    case TransformedCall:
        return ReadsHiddenColumn(node) &&
               RegisterOf(node->GetMeasurementIndex(), mColumns, mColumnRegisters, mColumnCount, out);
    default:
        break;
    }
    // An operation: its operands in the order the walk computes them, then the operation itself; a sign
    // or a parenthesis that leaves the value as it is passes its operand on.
    Code code = OpAdd;
    const bool passesOn = node->type == UnaryPlus || node->type == Parentheses;
    if (!passesOn && !OperationOf(node->type, code))
        return false;
    mDropsFlags |= node->type == AbsoluteValue;
    Operand operands[2];
    int count = 0;
    bool emitted = true;
    ZCalcNodeVisitor::ForEachChild(node, [this, &emitted, &operands, &count](const ASTNode* child)
                                   { emitted = emitted && Emit(child, operands[count++]); });
    if (!emitted || count == 0)
        return false;
    if (passesOn)
    {
        out = operands[0];
        return true;
    }
    return EmitOperation(code, operands[0], operands[count - 1], out);
}

bool ZCalcRowProgram::OperationOf(NodeType type, Code& code)
{
    switch (type)
    {
    case Add:
        code = OpAdd;
        return true;
    case Subtract:
        code = OpSubtract;
        return true;
    case Multiply:
    case ImpliedMultiply:
        code = OpMultiply;
        return true;
    case Divide:
        code = OpDivide;
        return true;
    case Power:
    case SuperscriptPower:
        code = OpPower;
        return true;
    case Greater:
        code = OpGreater;
        return true;
    case Less:
        code = OpLess;
        return true;
    case NotEqual:
        code = OpNotEqual;
        return true;
    case Equal:
        code = OpEqual;
        return true;
    case GreaterEqual:
        code = OpGreaterEqual;
        return true;
    case LessEqual:
        code = OpLessEqual;
        return true;
    case AbsoluteValue:
        code = OpAbsolute;
        return true;
    case Negate:
        code = OpNegate;
        return true;
    default:
        return false;
    }
}

template <typename Key, int N>
bool ZCalcRowProgram::RegisterOf(Key key, Key (&keys)[N], uint8_t (&registers)[N], int& count, Operand& out)
{
    for (int i = 0; i < count; ++i)
    {
        if (keys[i] == key)
        {
            out = {registers[i], false};
            return true;
        }
    }
    if (count == N || mRegisterCount == kMaxRegisters)
        return false;
    out = {uint8_t(mRegisterCount++), false};
    keys[count] = key;
    registers[count++] = out.index;
    return true;
}

bool ZCalcRowProgram::EmitReference(const ASTNode* node, Operand& out)
{
    const symbol* sym = node->left.sym;
    if (!sym)
        return false;
    if (IsMultiValueData(sym->type))
    {
        if (node->state != ReadsDataColumn)
            return false;
        return RegisterOf(node->GetMeasurementIndex(), mColumns, mColumnRegisters, mColumnCount, out);
    }
    if (sym->type == VolatileValueSymbol)
        return RegisterOf(sym->RunningValueAddress(), mSymbols, mSymbolRegisters, mSymbolCount, out);
    if (sym->type == FitParameterSymbol)
    {
        return RegisterOf(sym->GetParameterIndex(), mParameterIndexes, mParameterRegisters, mParameterCount,
                          out);
    }
    // A fixed value under a unit qualifier is converted by the walk, which then caches it.
    if (sym->type == FixedValueSymbol && !node->right.node)
        return Constant(sym->value, out);
    return false;
}

bool ZCalcRowProgram::EmitCall(const ASTNode* node, Operand& out)
{
    const symbol* sym = node->left.sym;
    if (!sym)
        return false;
    Code code;
    switch (sym->functionType)
    {
    case FuncPow:
        code = OpPower;
        break;
    case FuncMod:
        code = OpMod;
        break;
    case FuncSin:
        code = OpSin;
        break;
    case FuncCos:
        code = OpCos;
        break;
    case FuncTan:
        code = OpTan;
        break;
    case FuncArcsin:
        code = OpArcsin;
        break;
    case FuncArccos:
        code = OpArccos;
        break;
    case FuncArctan:
        code = OpArctan;
        break;
    case FuncExp:
        code = OpExp;
        break;
    case FuncTenPower:
        code = OpTenPower;
        break;
    case FuncReciprocal:
        code = OpReciprocal;
        break;
    case FuncAbs:
        code = OpAbs;
        break;
    case FuncSquare:
        code = OpSquare;
        break;
    case FuncLn:
        code = OpLn;
        break;
    case FuncLog:
        code = OpLog;
        break;
    case FuncSqrt:
        code = OpSqrt;
        break;
    default:
        return false;
    }
    const ASTNode* argument = node->right.node;
    if (code == OpPower || code == OpMod)
    {
        // The two arguments are the children of one argument list, whose own state the walk ignores.
        Operand a;
        Operand b;
        if (!argument || argument->type != ArgumentList)
            return false;
        const ASTNode* second = argument->right.node;
        return second && second->type != ArgumentList && Emit(argument->left.node, a) && Emit(second, b) &&
               EmitOperation(code, a, b, out);
    }
    Operand a;
    if (!argument || argument->type == ArgumentList || !Emit(argument, a))
        return false;
    // In degrees the walk scales the angle before sin, cos and tan and the result after their inverses.
    Operand scale;
    const bool toRadians = mUsesDegrees && (code == OpSin || code == OpCos || code == OpTan);
    const bool fromRadians = mUsesDegrees && (code == OpArcsin || code == OpArccos || code == OpArctan);
    if (toRadians)
        return Constant(kRadiansPerDegree, scale) && EmitOperation(OpMultiply, a, scale, a) &&
               EmitOperation(code, a, a, out);
    if (fromRadians)
    {
        Operand radians;
        return EmitOperation(code, a, a, radians) && Constant(kRadiansPerDegree, scale) &&
               EmitOperation(OpDivide, radians, scale, out);
    }
    return EmitOperation(code, a, a, out);
}

// The operations over the registers once the row's columns are in place, with the attributes they carry.
[[gnu::always_inline]] inline bool ZCalcRowProgram::Finish(unsigned int flags, ZDataValue& value)
{
    flags &= ZDataValue::PreviewFlag;
    if (flags && mDropsFlags)
        return false;
    double* registers = mRegisters;
    // Single values are read through symbols the revision check found in place.
    for (int i = 0; i < mSymbolCount; ++i)
        registers[mSymbolRegisters[i]] = *mSymbols[i];

    bool bad = false;
    double accumulator = 0.0;
    for (const Operation* operation = mOperations; operation != mOperations + mOperationCount; ++operation)
    {
        const double a = operation->flags & AFromAccumulator ? accumulator : registers[operation->a];
        const double b = operation->flags & BFromAccumulator ? accumulator : registers[operation->b];
        accumulator = Apply(operation->code, a, b, bad);
        if (operation->flags & KeepsResult)
            registers[operation->target] = accumulator;
    }
    // Which NaN an operation passes on is the compiler's choice, so NaN results come from the walk.
    const double result = registers[mResult];
    if (bad || std::isnan(result))
        return false;
    value = ZDataValue::MakeRaw(ZDataValue::StateReal | flags, result);
    return true;
}

ZCalcRowProgram::Outcome ZCalcRowProgram::Run(unsigned int row,
                                              const QList<ZExpressionDataDependencyInfo>* dependencies,
                                              ZData::IDataBundlenD* bundle, ZDataValue& value)
{
    if (IsStale())
        return Stale;
    if (mParameterCount > 0 || mWalkedCount > 0)
        return NeedsTreeWalk;
    unsigned int flags = 0;
    for (int i = 0; i < mColumnCount; ++i)
    {
        const unsigned int input = ZCalcEvaluationData::InputIndexOf(dependencies, mColumns[i]);
        ZDataValue read;
        if (input == ZCalcEvaluationData::NoInput || !bundle ||
            bundle->GetDataFromInput(input, row, read) != 0 || !read.IsReal())
            return NeedsTreeWalk;
        mRegisters[mColumnRegisters[i]] = read.GetValue();
        flags |= read.GetAttributes();
    }
    if (!Finish(flags, value))
        return NeedsTreeWalk;
    Assign(value.GetValue());
    return Computed;
}

ZCalcRowProgram::Outcome
ZCalcRowProgram::RunWithParameters(const QVector<ZData::CurveFit::Params>& parameters, ZDataValue& value,
                                   bool checkTree)
{
    if (checkTree && IsStale())
        return Stale;
    if (mWalkedCount > 0)
        return NeedsTreeWalk;
    for (int i = 0; i < mParameterCount; ++i)
    {
        const int32_t index = mParameterIndexes[i];
        if (index < 0 || index >= parameters.size())
            return NeedsTreeWalk;
        mRegisters[mParameterRegisters[i]] = parameters[index].value;
    }
    return Finish(0, value) ? Computed : NeedsTreeWalk;
}

unsigned int ZCalcRowProgram::WalkRows(ZCalcEvaluator& evaluator, const ExperimentUID& dataSet,
                                       unsigned int first, unsigned int count,
                                       QList<ZExpressionDataDependencyInfo>* dependencies,
                                       ZData::IDataBundlenD* bundle, ZDataValue* xs)
{
    for (int w = 0; w < mWalkedCount; ++w)
    {
        if (mWalkedCells[w].size() < int(count))
            mWalkedCells[w].resize(int(count));
    }
    for (unsigned int i = 0; i < count; ++i)
    {
        ZCalcEvaluationData context;
        context.dataSet = dataSet;
        context.row = first + i;
        context.dependencies = dependencies;
        context.bundle = bundle;
        context.x = xs[i];
        evaluator.RecordBlockRow(i);
        // A node that ends the row ends it for the nodes after it too, as in the walk; the row is then
        // the walk's, marked by an empty first cell.
        for (int w = 0; w < mWalkedCount && context.code == ZCalcResultData::HasValue; ++w)
            mWalkedCells[w][int(i)] = evaluator.WalkNode(mWalked[w], mWalked[w] == mComputedRoot, context);
        evaluator.RecordBlockRow(ZCalcEvaluator::kNoBlockRow);
        if (context.code != ZCalcResultData::HasValue)
            mWalkedCells[0][int(i)] = ZDataValue();
        xs[i] = context.x;
        if (context.code > ZCalcResultData::NoValue)
            return i + 1;
    }
    return count;
}

namespace
{
// What leaves a row to the walk, by the attribute word of one of its cells: a state other than a plain
// real (low byte), or the preview flag, which the program carries only where no node drops flags.
constexpr uint32_t kNotPlainReal = ZDataValue::StateMask;
// A stored -0.0 lent without an offset: a copying read may answer it as -0.0 or +0.0, so the walk, which
// reads it as the storage answers, takes the row.
constexpr uint32_t kLentSignedZero = 0x100u;
static_assert((kLentSignedZero & (ZDataValue::StateMask | ZDataValue::PreviewFlag)) == 0, "marks overlap");

[[gnu::always_inline]] inline uint32_t WalkMark(uint32_t attributes)
{
    return ((attributes & ZDataValue::StateMask) ^ ZDataValue::StateReal) |
           (attributes & ZDataValue::PreviewFlag);
}

#ifdef KAVRI_VECTOR_PATHS
// TakeLentRun's loop over stored records, four at a time; answers the records taken, a multiple of four.
[[gnu::target("avx2")]] unsigned int TakeStoredRecordsAvx2(const unsigned char* record, unsigned int n,
                                                           double addend, uint64_t signedZero, double* values,
                                                           uint32_t* marks)
{
    // The low dword of each 64-bit lane.
    const __m256i lowDwords = _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0);
    const __m128i state = _mm_set1_epi32(int(ZDataValue::StateMask));
    const __m128i real = _mm_set1_epi32(int(ZDataValue::StateReal));
    const __m128i preview = _mm_set1_epi32(int(ZDataValue::PreviewFlag));
    const __m128i zeroMark = _mm_set1_epi32(int(kLentSignedZero));
    const __m256i zeroBits = _mm256_set1_epi64x(static_cast<long long>(signedZero));
    const __m256d add = _mm256_set1_pd(addend);
    unsigned int k = 0;
    for (; k + 4 <= n; k += 4, record += 4 * ZStoredRecord::Size)
    {
        ZDataValueRun::ReadAhead(record);
        const ZStoredRecordBlocks::Quad quad = ZStoredRecordBlocks::LoadQuad(record);
        _mm256_storeu_pd(values + k, _mm256_add_pd(_mm256_castsi256_pd(quad.bits), add));
        const __m128i zero = _mm256_castsi256_si128(
            _mm256_permutevar8x32_epi32(_mm256_cmpeq_epi64(quad.bits, zeroBits), lowDwords));
        const __m128i mark = _mm_or_si128(_mm_or_si128(_mm_xor_si128(_mm_and_si128(quad.words, state), real),
                                                       _mm_and_si128(quad.words, preview)),
                                          _mm_and_si128(zero, zeroMark));
        __m128i* out = reinterpret_cast<__m128i*>(marks + k);
        _mm_storeu_si128(out, _mm_or_si128(_mm_loadu_si128(out), mark));
    }
    return k;
}
#endif

// The lent values of one run, as a read of their rows answers them.
void TakeLentRun(const ZDataValueRun& run, double* values, uint32_t* marks)
{
    const unsigned int n = run.count;
    if (run.records == nullptr)
    {
        for (unsigned int k = 0; k < n; ++k)
            values[k] = double(run.firstIndex + k) * run.step + run.start;
        const uint32_t mark = WalkMark(run.attributes);
        if (mark != 0)
        {
            for (unsigned int k = 0; k < n; ++k)
                marks[k] |= mark;
        }
        return;
    }
    constexpr uint64_t kNegativeZero = uint64_t(1) << 63;
    const unsigned char* record = run.records;
    const std::size_t stride = run.stride;
    const unsigned int valueOffset = run.valueOffset;
    const double addend = run.addend;
    const uint64_t signedZero = addend == 0.0 ? kNegativeZero : ~uint64_t(0);
    unsigned int k = 0;
#ifdef KAVRI_VECTOR_PATHS
    if (run.HasStoredLayout() && ZVectorPath::InEffect() >= ZVectorPath::Avx2)
    {
        k = TakeStoredRecordsAvx2(record, n, addend, signedZero, values, marks);
        record += std::size_t(k) * stride;
    }
#endif
    for (; k < n; ++k, record += stride)
    {
        ZDataValueRun::ReadAhead(record);
        // Either layout a run lends begins with the attribute word.
        uint64_t bits;
        std::memcpy(&bits, record + valueOffset, sizeof bits);
        double number;
        std::memcpy(&number, &bits, sizeof number);
        values[k] = number + addend;
        marks[k] |=
            WalkMark(ZStoredRecord::ReadAttributes(record)) | (bits == signedZero ? kLentSignedZero : 0u);
    }
}

// Row `row` of a block's results as Run computes it, or left to the walk: a row with a bad cell, or whose
// result is not a number.
inline void StoreResult(const double* result, const bool* bad, const uint32_t* rowMarks, unsigned int row,
                        ZDataValue* out, bool* done)
{
    const double y = result[row];
    const bool walked = bad[row] || std::isnan(y);
    done[row] = !walked;
    if (!walked)
        out[row] = ZDataValue::MakeRaw(ZDataValue::StateReal | (rowMarks[row] & ZDataValue::PreviewFlag), y);
}

#ifdef KAVRI_VECTOR_PATHS
// StoreResult four rows at a time where none of them is left to the walk; answers the rows stored, a
// multiple of four.
[[gnu::target("avx2")]] unsigned int StoreResultQuads(const double* result, const bool* bad,
                                                      const uint32_t* rowMarks, unsigned int n,
                                                      ZDataValue* out, bool* done)
{
    const __m128i real = _mm_set1_epi32(int(ZDataValue::StateReal));
    const __m128i preview = _mm_set1_epi32(int(ZDataValue::PreviewFlag));
    constexpr uint32_t kFourDone = 0x01010101u;
    unsigned int row = 0;
    for (; row + 4 <= n; row += 4)
    {
        const __m256d y = _mm256_loadu_pd(result + row);
        uint32_t anyBad;
        std::memcpy(&anyBad, bad + row, sizeof anyBad);
        if (anyBad != 0 || _mm256_movemask_pd(_mm256_cmp_pd(y, y, _CMP_UNORD_Q)) != 0)
        {
            for (unsigned int k = row; k < row + 4; ++k)
                StoreResult(result, bad, rowMarks, k, out, done);
            continue;
        }
        std::memcpy(done + row, &kFourDone, sizeof kFourDone);
        const __m128i marks = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowMarks + row));
        ZStoredRecordBlocks::StoreValueQuad(_mm_or_si128(real, _mm_and_si128(marks, preview)), y, out + row);
    }
    return row;
}
#endif
} // namespace

void ZCalcRowProgram::TakeCells(const ZDataValue* cells, unsigned int count, double* values, uint32_t* marks)
{
    for (unsigned int k = 0; k < count; ++k)
    {
        values[k] = cells[k].GetValue();
        marks[k] |= WalkMark(cells[k].GetAttributes());
    }
}

bool ZCalcRowProgram::ReadColumn(ZData::IDataBundlenD& bundle, unsigned int input, unsigned int first,
                                 unsigned int& count, double* values, uint32_t* marks,
                                 QVector<ZDataValue>& spare)
{
    // Runs lent before a refusal leave their marks: at most a row with a lent -0.0 goes to the walk.
    bool refused = false;
    unsigned int covered = 0;
    auto take = [values, marks, &refused, &covered, count](unsigned int offset, const ZDataValueRun& run)
    {
        if (offset > count || run.count > count - offset)
        {
            refused = true;
            return;
        }
        covered += run.count;
        TakeLentRun(run, values + offset, marks + offset);
    };
    if (bundle.LendDataRangeOfInput(input, first, count, ZDataValueRunVisitor(take)) && !refused &&
        covered == count)
        return true;
    if (bundle.GetDataRangeAtIndexFromInput(input, first, count, spare) != 0)
        return false;
    count = std::min(count, unsigned(spare.size()));
    TakeCells(spare.constData(), count, values, marks);
    return true;
}

unsigned int ZCalcRowProgram::RunRows(ZCalcEvaluator& evaluator, const ExperimentUID& dataSet,
                                      unsigned int first, unsigned int count,
                                      QList<ZExpressionDataDependencyInfo>* dependencies,
                                      ZData::IDataBundlenD* bundle, ZDataValue* xs, ZDataValue* ys,
                                      bool* computed)
{
    // Nothing runs between the rows of a block, so one check serves them all.
    if (!bundle || mParameterCount > 0 || IsStale())
        return 0;
    count = std::min(count, kBlockRows);
    const int cellCount = mColumnCount + mWalkedCount;
    if (mBlockValues.size() < cellCount * int(kBlockRows))
        mBlockValues.resize(cellCount * int(kBlockRows));
    double* const blockValues = mBlockValues.data();
    uint32_t* const marks = mRowMarks;
    std::fill_n(marks, count, 0u);
    uint8_t cellRegisters[kMaxColumns + kMaxWalked];
    for (int i = 0; i < mColumnCount; ++i)
    {
        const unsigned int input = ZCalcEvaluationData::InputIndexOf(dependencies, mColumns[i]);
        if (input == ZCalcEvaluationData::NoInput ||
            !ReadColumn(*bundle, input, first, count, blockValues + i * kBlockRows, marks, mBlockCells[i]))
            return 0;
        cellRegisters[i] = mColumnRegisters[i];
    }
    // Walked after the columns have set how many rows the block holds, so no row beyond is folded in.
    if (mWalkedCount > 0)
        count = WalkRows(evaluator, dataSet, first, count, dependencies, bundle, xs);
    for (int w = 0; w < mWalkedCount; ++w)
    {
        TakeCells(mWalkedCells[w].constData(), count, blockValues + (mColumnCount + w) * kBlockRows, marks);
        cellRegisters[mColumnCount + w] = mWalkedRegisters[w];
    }
    if (!mLanesFilled)
    {
        mLanes.resize(mRegisterCount * int(kLanes));
        for (int r = 0; r < mRegisterCount; ++r)
            std::fill_n(mLanes.data() + r * kLanes, kLanes, mRegisters[r]);
        mLanesFilled = true;
    }
    // Each register's lane of the current rows: the cells' lanes lie in the block's values.
    double* lanes[kMaxRegisters];
    for (int r = 0; r < mRegisterCount; ++r)
        lanes[r] = mLanes.data() + r * kLanes;
    const LaneOperation* operations = LaneOperations(std::make_index_sequence<OpSqrt + 1>());
    for (int i = 0; i < mSymbolCount; ++i)
        std::fill_n(lanes[mSymbolRegisters[i]], kLanes, *mSymbols[i]);

    const uint32_t walkedMarks =
        kNotPlainReal | kLentSignedZero | (mDropsFlags ? ZDataValue::PreviewFlag : 0u);
    for (unsigned int base = 0; base < count; base += kLanes)
    {
        const unsigned int n = std::min(kLanes, count - base);
        for (int i = 0; i < cellCount; ++i)
            lanes[cellRegisters[i]] = blockValues + i * kBlockRows + base;
        const uint32_t* const rowMarks = marks + base;
        bool bad[kLanes];
        for (unsigned int row = 0; row < n; ++row)
            bad[row] = (rowMarks[row] & walkedMarks) != 0;
        for (const Operation* operation = mOperations; operation != mOperations + mOperationCount;
             ++operation)
            operations[operation->code](lanes[operation->a], lanes[operation->b], lanes[operation->target],
                                        bad, n);
        // The rows that Run would compute; the pointers held in locals, so that the loop keeps them in
        // registers rather than reading them back after every store.
        const double* const result = lanes[mResult];
        ZDataValue* const out = ys + base;
        bool* const done = computed + base;
        unsigned int row = 0;
#ifdef KAVRI_VECTOR_PATHS
        if (ZVectorPath::InEffect() >= ZVectorPath::Avx2)
            row = StoreResultQuads(result, bad, rowMarks, n, out, done);
#endif
        for (; row < n; ++row)
            StoreResult(result, bad, rowMarks, row, out, done);
    }
    return count;
}
