#include "ZCalcRowProgram.h"
#include "ASTNode.h"
#include "IDataBundlenD.h"
#include "ZCalcEvaluationData.h"
#include "ZDataValue.h"
#include "symbol.h"
#include <cmath>
#include <cstring>

using namespace ZCalcParserLib;

namespace
{
constexpr double kRadiansPerDegree = 0.017453292519943295;

// The bytes of a 32-bit field within the 64-bit word that starts with it.
uint64_t LowHalfMask()
{
    const uint32_t ones = 0xFFFFFFFFu;
    uint64_t mask = 0;
    std::memcpy(&mask, &ones, sizeof ones);
    return mask;
}

uint64_t Word(const void* address)
{
    uint64_t word;
    std::memcpy(&word, address, sizeof word);
    return word;
}
} // namespace

// The walk's result on plain reals; `bad` where the walk would give an empty or imaginary value instead
// (a tested operand that is NaN, the logarithm or square root of a negative number).
inline double ZCalcRowProgram::Apply(Code code, double a, double b, bool degrees, bool& bad)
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
    default:
        break;
    }
    bad |= std::isnan(a);
    switch (code)
    {
    case OpPower:
        bad |= std::isnan(b);
        return b == 2.0 ? a * a : std::pow(a, b);
    case OpMod:
        bad |= std::isnan(b);
        return std::fmod(a, b);
    case OpLess:
        bad |= std::isnan(b);
        return ZDataValueOps::Precedes(a, b) ? 1.0 : 0.0;
    case OpGreater:
        bad |= std::isnan(b);
        return ZDataValueOps::Precedes(b, a) ? 1.0 : 0.0;
    case OpLessEqual:
        bad |= std::isnan(b);
        return ZDataValueOps::Precedes(b, a) ? 0.0 : 1.0;
    case OpGreaterEqual:
        bad |= std::isnan(b);
        return ZDataValueOps::Precedes(a, b) ? 0.0 : 1.0;
    case OpEqual:
        bad |= std::isnan(b);
        return ZDataValueOps::Approx(a, b) ? 1.0 : 0.0;
    case OpNotEqual:
        bad |= std::isnan(b);
        return ZDataValueOps::Approx(a, b) ? 0.0 : 1.0;
    case OpSin:
        return std::sin(degrees ? a * kRadiansPerDegree : a);
    case OpCos:
        return std::cos(degrees ? a * kRadiansPerDegree : a);
    case OpTan:
        return std::tan(degrees ? a * kRadiansPerDegree : a);
    case OpArcsin:
        return degrees ? std::asin(a) / kRadiansPerDegree : std::asin(a);
    case OpArccos:
        return degrees ? std::acos(a) / kRadiansPerDegree : std::acos(a);
    case OpArctan:
        return degrees ? std::atan(a) / kRadiansPerDegree : std::atan(a);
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
    default:
        bad = true;
        return 0.0;
    }
}

void ZCalcRowProgram::Clear()
{
    mRoot = nullptr;
    mDropsFlags = false;
    mDepth = 0;
    mOperationCount = 0;
    mGuardCount = 0;
    mColumnCount = 0;
}

bool ZCalcRowProgram::Compile(const ASTNode* root, bool usesDegrees)
{
    Clear();
    mUsesDegrees = usesDegrees;
    if (!Emit(root) || mDepth != 1)
    {
        Clear();
        return false;
    }
    mRoot = root;
    return true;
}

bool ZCalcRowProgram::Watch(const void* address, uint64_t mask)
{
    if (mGuardCount == kMaxGuards)
        return false;
    mGuards[mGuardCount++] = {address, mask, Word(address) & mask};
    return true;
}

bool ZCalcRowProgram::WatchLinks(const ASTNode* node, bool left, bool right)
{
    return (!left || Watch(&node->left)) && (!right || Watch(&node->right));
}

bool ZCalcRowProgram::EmitConstant(double value)
{
    if (mOperationCount == kMaxOperations || mDepth == kMaxDepth)
        return false;
    mOperations[mOperationCount++] = {OpPushConstant, 0, value, nullptr};
    ++mDepth;
    return true;
}

bool ZCalcRowProgram::EmitOperation(Code code, int operands)
{
    bool constants = mOperationCount >= operands;
    for (int i = 1; constants && i <= operands; ++i)
        constants = mOperations[mOperationCount - i].code == OpPushConstant;
    if (constants)
    {
        // Folded with the same arithmetic that a row would use.
        const double a = mOperations[mOperationCount - operands].constant;
        const double b = operands == 2 ? mOperations[mOperationCount - 1].constant : 0.0;
        bool bad = false;
        const double value = Apply(code, a, b, mUsesDegrees, bad);
        if (bad)
            return false;
        mOperationCount -= operands;
        mDepth -= operands;
        return EmitConstant(value);
    }
    if (mOperationCount == kMaxOperations)
        return false;
    mOperations[mOperationCount++] = {code, 0, 0.0, nullptr};
    mDepth -= operands - 1;
    return true;
}

bool ZCalcRowProgram::Emit(const ASTNode* node)
{
    if (!node || !Watch(node))
        return false;
    // The walk answers a cached node without looking below it.
    if (node->state == Evaluated)
        return Watch(&node->value) && EmitConstant(node->value);

    Code code;
    switch (node->type)
    {
    case NumberLiteral:
        return Watch(&node->left) && EmitConstant(node->left.number);
    case DegreesLiteral:
        return Watch(&node->left) &&
               EmitConstant(mUsesDegrees ? node->left.number : node->left.number * kRadiansPerDegree);
    case Reference:
    {
        const symbol* sym = node->left.sym;
        if (!sym || !Watch(&node->left) || !Watch(&sym->type, LowHalfMask()))
            return false;
        if (IsMultiValueData(sym->type))
        {
            if (node->state != ReadsDataColumn || !Watch(&node->value) || mDepth == kMaxDepth ||
                mOperationCount == kMaxOperations)
                return false;
            const uint32_t index = node->GetMeasurementIndex();
            int column = 0;
            while (column < mColumnCount && mColumns[column] != index)
                ++column;
            if (column == kMaxColumns)
                return false;
            if (column == mColumnCount)
                mColumns[mColumnCount++] = index;
            mOperations[mOperationCount++] = {OpPushColumn, uint8_t(column), 0.0, nullptr};
            ++mDepth;
            return true;
        }
        if (sym->type == VolatileValueSymbol)
        {
            if (mDepth == kMaxDepth || mOperationCount == kMaxOperations)
                return false;
            mOperations[mOperationCount++] = {OpPushSymbol, 0, 0.0, &sym->value};
            ++mDepth;
            return true;
        }
        // A fixed value under a unit qualifier is converted by the walk, which then caches it.
        if (sym->type == FixedValueSymbol && !node->right.node)
            return Watch(&node->right) && Watch(&sym->value) && EmitConstant(sym->value);
        return false;
    }
    case Add:
        code = OpAdd;
        break;
    case Subtract:
        code = OpSubtract;
        break;
    case Multiply:
    case ImpliedMultiply:
        code = OpMultiply;
        break;
    case Divide:
        code = OpDivide;
        break;
    case Power:
    case SuperscriptPower:
        code = OpPower;
        break;
    case Greater:
        code = OpGreater;
        break;
    case Less:
        code = OpLess;
        break;
    case NotEqual:
        code = OpNotEqual;
        break;
    case Equal:
        code = OpEqual;
        break;
    case GreaterEqual:
        code = OpGreaterEqual;
        break;
    case LessEqual:
        code = OpLessEqual;
        break;
    case AbsoluteValue:
        mDropsFlags = true;
        return WatchLinks(node, true, false) && Emit(node->left.node) && EmitOperation(OpAbsolute, 1);
    case Negate:
        return WatchLinks(node, true, false) && Emit(node->left.node) && EmitOperation(OpNegate, 1);
    case UnaryPlus:
    case Parentheses:
        return WatchLinks(node, true, false) && Emit(node->left.node);
    case FunctionCall:
        return EmitCall(node);
    default:
        return false;
    }
    return WatchLinks(node, true, true) && Emit(node->left.node) && Emit(node->right.node) &&
           EmitOperation(code, 2);
}

bool ZCalcRowProgram::EmitCall(const ASTNode* node)
{
    const symbol* sym = node->left.sym;
    if (!sym || !WatchLinks(node, true, true) || !Watch(&sym->functionType, LowHalfMask()))
        return false;
    Code code;
    int operands = 1;
    switch (sym->functionType)
    {
    case FuncPow:
        code = OpPower;
        operands = 2;
        break;
    case FuncMod:
        code = OpMod;
        operands = 2;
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
    if (operands == 1)
        return argument && argument->type != ArgumentList && Emit(argument) && EmitOperation(code, 1);
    // Two arguments stand as the children of one argument list, whose own state the walk ignores.
    if (!argument || argument->type != ArgumentList || !Watch(argument, LowHalfMask()) ||
        !WatchLinks(argument, true, true))
        return false;
    const ASTNode* second = argument->right.node;
    return second && second->type != ArgumentList && Emit(argument->left.node) && Emit(second) &&
           EmitOperation(code, 2);
}

bool ZCalcRowProgram::StillMatches() const
{
    uint64_t changed = 0;
    for (int i = 0; i < mGuardCount; ++i)
        changed |= (Word(mGuards[i].address) & mGuards[i].mask) ^ mGuards[i].expected;
    return changed == 0;
}

ZCalcRowProgram::Outcome ZCalcRowProgram::Run(const ZCalcEvaluationData& context, ZDataValue& value) const
{
    if (!StillMatches())
        return Stale;
    double columns[kMaxColumns];
    unsigned int flags = 0;
    for (int i = 0; i < mColumnCount; ++i)
    {
        const unsigned int input = context.MapMeasurementIndexToInputIndex(mColumns[i]);
        ZDataValue read;
        if (input == ZCalcEvaluationData::NoInput || !context.bundle ||
            context.bundle->GetDataFromInput(input, context.row, read) != 0 || !read.IsReal())
            return NeedsTreeWalk;
        columns[i] = read.GetValue();
        flags |= read.GetAttributes();
    }
    flags &= ZDataValue::PreviewFlag;
    if (flags && mDropsFlags)
        return NeedsTreeWalk;

    double stack[kMaxDepth];
    int top = -1;
    bool bad = false;
    for (int i = 0; i < mOperationCount; ++i)
    {
        const Operation& operation = mOperations[i];
        switch (operation.code)
        {
        case OpPushConstant:
            stack[++top] = operation.constant;
            break;
        case OpPushColumn:
            stack[++top] = columns[operation.column];
            break;
        case OpPushSymbol:
            stack[++top] = *operation.source;
            break;
        default:
            if (operation.code < OpNegate)
            {
                --top;
                stack[top] = Apply(operation.code, stack[top], stack[top + 1], mUsesDegrees, bad);
            }
            else
            {
                stack[top] = Apply(operation.code, stack[top], 0.0, mUsesDegrees, bad);
            }
            break;
        }
    }
    if (bad)
        return NeedsTreeWalk;
    value = ZDataValue::MakeRaw(ZDataValue::StateReal | flags, stack[0]);
    return Computed;
}
