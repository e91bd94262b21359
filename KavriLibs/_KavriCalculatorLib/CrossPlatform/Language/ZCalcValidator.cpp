/*
 * Checks an expression tree before it is evaluated and describes what it will give and read.
 * Validate walks the tree once; each step returns an Outcome of value kind and evaluation state,
 * and errors settle in mValidity, which steers the rest of the walk. On the way the walk collects
 * column references, calls that need a transform, bound transforms and undefined symbols. After a
 * valid walk those lists are read again to derive the behaviour flags and the type of an assigned
 * symbol. GetResultInfo, ReportErrors and UnevaluateExpression use what the last Validate left in
 * the members.
 */
#include "ZCalcValidator.h"
#include "ASTNode.h"
#include "ExpressionResultInfo.h"
#include "ICalculationExpression.h"
#include "ICalculationExpressionAccess.h"
#include "FunctionTokens.h"
#include "IDataSource.h"
#include "IRepository.h"
#include "ZCalcExpressionHelper.h"
#include "ZCalcExpressionInfoFlags.h"
#include "ZCalcFunctionInfo.h"
#include "ZCalcManager.h"
#include "ZCalcNodeHelper.h"
#include "ZCalcNodeVisitor.h"
#include "ZCalcTransformedCall.h"
#include "ZSmoothOperator.h"
#include "symbol.h"
#include "symlist.h"
#include "_NoUnit.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

using namespace ZCalcParserLib;

namespace
{
// The kind of the repository's source the symbol stands for; undefined without symbol or source.
ZData::DataSourceType::Enum DataSourceTypeOf(const ZData::IRepository* repository, const symbol* sym)
{
    ZData::IDataSource* source = sym && repository ? repository->GetDataSource(sym->GetDataSourceID()) : nullptr;
    return source ? source->GetDataSourceType() : ZData::DataSourceType::Undefined;
}

// Lower limit of the odd integer arguments; the text for that kind in ExpectedArgumentText spells
// out the same 5, so the two change together.
constexpr unsigned int kSmallestOddSpan = 5;

// A declared symbol counts as undefined too: AssignedSymbolType gives that type to a target whose
// expression has no value, and references to it then wait. A null symbol is not undefined.
bool IsUndefined(const symbol* sym)
{
    return sym && (sym->type == UndefinedSymbol || sym->type == DeclaredSymbol);
}

// Point and comma both count, whatever the language setting, so "1.000,5" has two separators and
// is refused.
bool IsSeparator(char c)
{
    return c == '.' || c == ',';
}

// The separators of text[0, end) and whether anything else is there.
int CountSeparators(const char* text, size_t end, bool& otherCharacters)
{
    int separators = 0;
    otherCharacters = false;
    for (size_t i = 0; i < end; ++i)
    {
        if (IsSeparator(text[i]))
            ++separators;
        else
            otherCharacters = true;
    }
    return separators;
}

// Finds the first exponent letter of either case. Without a small e the capital's position is
// returned, which is null when there is none either, so null means that the text has no exponent.
const char* ExponentOf(const char* text)
{
    const char* e = std::strchr(text, 'e');
    const char* E = std::strchr(text, 'E');
    if (!e || (E && E < e))
        return E;
    return e;
}

// A run is named by a data set group that hangs on the right of the reference's unit qualifier; a
// qualifier with a unit alone does not count.
bool HasDataSetGroup(const ASTNode* reference)
{
    const ASTNode* qualifier = reference ? reference->right.node : nullptr;
    return reference && reference->left.sym && qualifier && qualifier->type == UnitQualifier &&
           qualifier->right.node && qualifier->right.node->type == DataSetGroup;
}

// The node below unary plus, parentheses and negations, with the sign they give.
const ASTNode* Unwrapped(const ASTNode* node, bool allowPlus, double& sign)
{
    // The sign is set here and flips at each negation, so -(-(3)) ends at the literal 3 with sign
    // 1. The literal's own number stays unsigned by this; callers multiply the two.
    sign = 1.0;
    while (node &&
           ((allowPlus && node->type == UnaryPlus) || node->type == Parentheses || node->type == Negate))
    {
        if (node->type == Negate)
            sign = -sign;
        node = node->left.node;
    }
    return node;
}

// Meant for the three integer kinds only, since any other kind would come out as
// OddIntegerExpected.
ExpressionValidity OwnIntegerCode(ArgType kind)
{
    switch (kind)
    {
    case IntegerAtLeastOneArgument:
        return IntegerAtLeastOneExpected;
    case IntegerAtLeastTwoArgument:
        return IntegerAtLeastTwoExpected;
    default:
        return OddIntegerExpected;
    }
}

ExpressionValidity RejectionCode(ArgType kind)
{
    switch (kind)
    {
    case SingleValueArgument:
        return NumberExpected;
    case DataColumnArgument:
        return MeasurementExpected;
    case NumberLiteralArgument:
        return NumberLiteralExpected;
    case IntegerAtLeastOneArgument:
    case IntegerAtLeastTwoArgument:
    case OddIntegerArgument:
        return OwnIntegerCode(kind);
    case MeasurementReferenceArgument:
        return MeasurementReferenceExpected;
    // An argument that may be value or column has no code of its own and ends here, which is the
    // case ReportErrors prints with the expected kind.
    default:
        return BadArgument;
    }
}
} // namespace

// The texts are indexed by the number of the argument kind, so they must stand in the order of
// ArgType and a new kind needs its text at the same place. A kind outside the table gives null,
// which the caller has to test.
const char* ZCalcValidator::ExpectedArgumentText(ArgType kind)
{
    static const char* const kTexts[] = {"no parameter",         "number",
                                         "measurement",          " both allowed",
                                         "number literal",       "integer literal >= 1",
                                         "integer literal >= 2", "odd integer literal >= 5",
                                         " measurement ref only"};
    return kind >= 0 && kind <= MeasurementReferenceArgument ? kTexts[kind] : nullptr;
}

void ZCalcValidator::Pending()
{
    // Only a clean result turns pending; an error found earlier must not be covered by a symbol
    // that is merely awaited.
    if (mValidity == Valid)
        mValidity = ValidPending;
}

// Hands the outcome through unchanged so that callers can return it directly. Only the state goes
// to the node, and only when states are applied; the value kind lives in the return value alone.
ZCalcValidator::Outcome ZCalcValidator::Apply(ASTNode* node, Outcome outcome) const
{
    if (mApplyStates && node)
        node->Forget(outcome.state);
    return outcome;
}

// A column on either side makes the whole a column, even beside an operand without value.
// Otherwise both sides need a value: number and number give SingleValue, number and nothing give
// NoValue.
ZCalcValidator::ValueKind ZCalcValidator::Combine(ValueKind a, ValueKind b)
{
    if (a == DataColumnValue || b == DataColumnValue)
        return DataColumnValue;
    return a != NoValue && b != NoValue ? SingleValue : NoValue;
}

// Return types are given in the same codes as argument kinds; the literal and integer kinds make
// no sense as a result and give NoValue.
ZCalcValidator::ValueKind ZCalcValidator::KindOfReturnType(ArgType type)
{
    switch (type)
    {
    case SingleValueArgument:
        return SingleValue;
    case DataColumnArgument:
    case ValueOrColumnArgument:
    case MeasurementReferenceArgument:
        return DataColumnValue;
    default:
        return NoValue;
    }
}

ResultType ZCalcValidator::ResultOf(ValueKind kind, bool assigned)
{
    switch (kind)
    {
    case SingleValue:
        return assigned ? AssignedSingleValueResult : SingleValueResult;
    case DataColumnValue:
        return assigned ? AssignedDataColumnResult : DataColumnResult;
    case ModelRangeValue:
        return assigned ? AssignedModelRangeResult : ModelRangeResult;
    default:
        return NoResult;
    }
}

// A column is only typed OtherColumnSymbol here, because its origin is not known until the
// measurements have been characterized; Validate refines it afterwards.
SymbolType ZCalcValidator::AssignedSymbolType(ValueKind kind)
{
    switch (kind)
    {
    case SingleValue:
        return FixedValueSymbol;
    case DataColumnValue:
        return OtherColumnSymbol;
    case ModelRangeValue:
        return ModelRangeColumnSymbol;
    default:
        return DeclaredSymbol;
    }
}

EvaluationState ZCalcValidator::Combine(EvaluationState a, EvaluationState b)
{
    if (a == b)
        return a;
    // The order of this list is the precedence of differing states: an error hides a data column,
    // and a data column hides a symbol still awaited.
    for (EvaluationState s : {EvaluationError, ReadsDataColumn, WaitingForSymbol})
        if (a == s || b == s)
            return s;
    // Reached when the states differ and neither is in the list above, so nothing stronger than
    // NotEvaluated can be said of the pair.
    return NotEvaluated;
}

void ZCalcValidator::Validate(ASTNode* root, ZCalcNodeArray* measurementNodes,
                              ZCalcNodeArray* transformCallNodes, ZCalcNodeArray* boundTransformNodes,
                              ZCalcSymbolArray* undefinedSymbols)
{
    // Everything a former run left is reset first, so one validator can serve several trees in
    // turn. The results stay readable until the next call.
    mValidity = Valid;
    mResultType = NoResult;
    mInfoFlags = 0;
    mBehaviorFlags = 0;
    mErrorArgumentIndex = -1;
    mSmoothingSpan = 0;
    mLookBack = 0;
    mLookAhead = 0;
    mErrorCallNode = nullptr;
    mAssignedSymbol = nullptr;
    mLastLiteral = 0.0;
    mOwnMeasurements.ClearNodes();
    mOwnTransformCalls.ClearNodes();
    mOwnBoundTransforms.ClearNodes();
    mOwnUndefined.ClearSymbols();
    // A list the caller leaves out is replaced by a member, so the walk can add to all four
    // without testing for null.
    mMeasurements = measurementNodes ? measurementNodes : &mOwnMeasurements;
    mTransformCalls = transformCallNodes ? transformCallNodes : &mOwnTransformCalls;
    mBoundTransformNodes = boundTransformNodes ? boundTransformNodes : &mOwnBoundTransforms;
    mUndefined = undefinedSymbols ? undefinedSymbols : &mOwnUndefined;
    // The pointer no longer tells whether the caller asked for undefined symbols, so that is
    // remembered apart. RecValidateArguments uses it to go on after an error.
    mCollectsUndefined = undefinedSymbols != nullptr;
    // The caller's lists are emptied as well, before the test for an empty expression, so they
    // never keep nodes of an earlier tree.
    mMeasurements->ClearNodes();
    mTransformCalls->ClearNodes();
    mBoundTransformNodes->ClearNodes();
    mUndefined->ClearSymbols();

    if (!root)
    {
        mValidity = EmptyExpression;
        return;
    }
    // An assignment is legal only at the root and is handled here; one met deeper in the tree
    // reaches RecValidateExpression and fails with IllegalAssignment.
    if (root->type != Assignment)
    {
        mResultType = ResultOf(RecValidateExpression(root).kind, false);
    }
    else
    {
        // Set before the right side is walked, because ValidateSymbolNode compares every reference
        // with it to find circular definitions.
        mAssignedSymbol = root->left.sym;
        if (DataSourceTypeOf(mRepository, mAssignedSymbol) == ZData::DataSourceType::ExperimentalConstant)
        {
            // The right side is not walked for a constant, so the lists stay empty and the result
            // type stays NoResult.
            Fail(AssignmentToConstant);
        }
        else
        {
            const Outcome value = RecValidateExpression(root->right.node);
            mResultType = ResultOf(value.kind, true);
            if (mApplyStates && mAssignedSymbol)
            {
                // A first type from the value kind alone, given even when the walk failed; no
                // value makes the target a DeclaredSymbol, so readers of it wait.
                mAssignedSymbol->Retype(AssignedSymbolType(value.kind));
            }
            Apply(root, value);
        }
    }

    if (IsValid())
    {
        if (OwnsMultipleMeasurements())
            mBehaviorFlags |= Bit(MultipleMeasurementsBit);
        if (root->type == Reference)
            mInfoFlags |= Bit(ReferenceOnlyBit);
        // Both steps read the lists filled by the walk, so they must come after it. The first also
        // sets AllRunsSpecifiedBit, which the refinement of the assigned symbol below depends on,
        // and may still fail with AmbiguousDataSets.
        CharacterizeBehaviorFromMeasurements();
        CharacterizeBehaviorFromTransforms();
        if (root->type == Assignment)
        {
            mInfoFlags |= Bit(AssignmentBit);
            if (mResultType == AssignedDataColumnResult && !(mInfoFlags & Bit(AllRunsSpecifiedBit)))
            {
                // The tests run from strongest to weakest origin: a column computed from a sensor
                // column and a calculation column becomes a CalculationColumnSymbol. When all runs
                // are named this is skipped and the target stays an OtherColumnSymbol.
                SymbolType refined = OtherColumnSymbol;
                if (mBehaviorFlags & Bit(CalculationColumnBit))
                    refined = CalculationColumnSymbol;
                else if (mBehaviorFlags & Bit(SensorColumnBit))
                    refined = SensorColumnSymbol;
                else if (mBehaviorFlags & Bit(TimeColumnBit))
                    refined = TimeColumnSymbol;
                else if (mBehaviorFlags & Bit(ModelRangeColumnBit))
                    refined = ModelRangeColumnSymbol;
                else if (mBehaviorFlags & Bit(UserEnteredColumnBit))
                    refined = UserEnteredColumnSymbol;
                if (mApplyStates && mAssignedSymbol)
                    mAssignedSymbol->Retype(refined);
            }
        }
    }
    else if (!mMeasurements->IsEmpty())
    {
        // The measurements are not characterized for an expression in error, but that it reads
        // some is still told.
        mBehaviorFlags |= Bit(OwnsMeasurementBit);
    }
    // Repeats the low eight bits in the group of used measurements, beside the bits taken over
    // from bound transforms. It has to come last, when the low bits are complete.
    mBehaviorFlags |= (mBehaviorFlags & 0xFFu) << UsedMeasurementShift;
}

// Dispatches on the node type: wrappers such as parentheses pass on the outcome of their child,
// binary operations combine two, and calls go to RecValidateFunction. A missing node, such as an
// absent operand, is a syntax error.
ZCalcValidator::Outcome ZCalcValidator::RecValidateExpression(ASTNode* node)
{
    if (!node)
    {
        Fail(SyntaxError);
        return {NoValue, EvaluationError};
    }
    if (IsBinaryOperation(node->type))
    {
        const Outcome left = RecValidateExpression(node->left.node);
        Outcome right{NoValue, NotEvaluated};
        // After an error on the left the right side is not walked. Its state stays NotEvaluated,
        // which Combine lets the left side's error override.
        if (IsValid())
            right = RecValidateExpression(node->right.node);
        return Apply(
            node, {IsValid() ? Combine(left.kind, right.kind) : NoValue, Combine(left.state, right.state)});
    }
    switch (node->type)
    {
    case NumberLiteral:
    case DegreesLiteral:
        return Apply(node, {SingleValue, ValidateNumberNode(node) ? NotEvaluated : EvaluationError});
    case Reference:
        return Apply(node, ValidateSymbolNode(node));
    case AbsoluteValue:
    case UnaryPlus:
    case Negate:
    case Parentheses:
        // Without a child there is no value but no error either. As an argument such a node is
        // refused, since NoValue fits no argument kind.
        if (!node->left.node)
            return Apply(node, {NoValue, NotEvaluated});
        return Apply(node, RecValidateExpression(node->left.node));
    case FunctionCall:
        return RecValidateFunction(node, node->left.sym ? node->left.sym->functionType : FuncNoSymbol);
    case UserFunctionCall:
    {
        // The length of the symbol's dependencies list is the number of parameters; it must equal
        // the number of leaves in the argument tree. Without a symbol the function takes none.
        int parameters = 0;
        for (const symlist* cell = node->left.sym ? node->left.sym->dependencies : nullptr; cell;
             cell = cell->next)
            ++parameters;
        if (parameters != RecNumArguments(node->right.node))
        {
            Fail(WrongArgumentCount);
            return Apply(node, {SingleValue, EvaluationError});
        }
        return Apply(node, {SingleValue, NotEvaluated});
    }
    case UserFunctionDeclaration:
        return Apply(node, RecValidateExpression(node->right.node));
    case TransformedCall:
    {
        ZCalcTransformedCall* holder = node->left.transform;
        // A transform already bound to its hidden column is read as that column, so its arguments
        // are not walked and add nothing to the measurements. Otherwise the call is checked like
        // an ordinary one, with the function type taken from the holder.
        if (mBoundTransforms && holder && !holder->GetDataSourceID().IsNull())
        {
            mBoundTransformNodes->AddNode(node);
            return Apply(node, {DataColumnValue, NotEvaluated});
        }
        return RecValidateFunction(node, holder ? holder->GetFunctionType() : FuncNoSymbol);
    }
    case Assignment:
        Fail(IllegalAssignment);
        return Apply(node, {NoValue, EvaluationError});
    case ExpressionText:
        Fail(SyntaxError);
        mResultType = NoResult;
        return Apply(node, {NoValue, EvaluationError});
    case BadAssignment:
        Fail(MisplacedAssignment);
        mResultType = NoResult;
        return Apply(node, {NoValue, EvaluationError});
    case ModelRange:
        return Apply(node, ValidateModelRange(node));
    case RangeBounds:
    {
        // The walk needs only the outcome here; the evaluated bounds matter to ValidateModelRange,
        // which calls ValidateValueRange itself.
        RangePart lower;
        RangePart upper;
        return Apply(node, ValidateValueRange(node, lower, upper));
    }
    default:
        return Apply(node, {NoValue, NotEvaluated});
    }
}

// Checks the typed spelling, not the value, so a node without text passes, as does infinity.
// "1.2.3" and "1e2.5" fail with MisplacedDecimalSeparator, ".e5" with NumberWithoutDigits.
bool ZCalcValidator::ValidateNumberNode(ASTNode* node)
{
    const char* text = node->type == InfinityLiteral ? nullptr : node->right.text;
    if (!text)
        return true;
    const char* exponent = ExponentOf(text);
    bool others = false;
    if (!exponent)
    {
        if (CountSeparators(text, std::strlen(text), others) >= 2)
        {
            Fail(MisplacedDecimalSeparator);
            return false;
        }
        return true;
    }
    const size_t mantissa = size_t(exponent - text);
    if (CountSeparators(text, mantissa, others) >= 2)
    {
        Fail(MisplacedDecimalSeparator);
        return false;
    }
    if (!others)
    {
        Fail(NumberWithoutDigits);
        return false;
    }
    bool rest = false;
    if (CountSeparators(exponent, std::strlen(exponent), rest) > 0)
    {
        Fail(MisplacedDecimalSeparator);
        return false;
    }
    return true;
}

// The order of the tests matters. The assigned symbol is looked for before undefined ones, so x =
// x + 1 with a still undefined x is reported as circular instead of waiting for itself. Column
// references that pass every test join the measurements.
ZCalcValidator::Outcome ZCalcValidator::ValidateSymbolNode(ASTNode* node)
{
    symbol* sym = node->left.sym;
    if (!sym || sym->type == InvalidatingSymbol)
    {
        Fail(UnknownMeasurement);
        return {NoValue, EvaluationError};
    }
    // With mLinkedTarget the comparison uses the symbol linked to the target, and a reference
    // matches it directly or through its own link. Without an assignment the target is null, which
    // switches all circularity tests off.
    const symbol* target = mAssignedSymbol && mLinkedTarget ? mAssignedSymbol->linked : mAssignedSymbol;
    if (target && (sym == target || sym->linked == target))
    {
        Fail(CircularReference);
        return {NoValue, EvaluationError};
    }
    const symbol* linked = sym->repositoryFlag ? sym->linked : nullptr;
    // A defined symbol whose linked partner is undefined still has to wait. It is not added to the
    // undefined list, unlike a symbol that is undefined itself.
    if (linked && IsUndefined(linked))
    {
        if (target && ZCalcNodeHelper::SymbolDependsOnSymbol(linked, target, false))
        {
            Fail(CircularReference);
            return {NoValue, EvaluationError};
        }
        Pending();
        return {NoValue, WaitingForSymbol};
    }
    if (IsUndefined(sym))
    {
        if (target && ZCalcNodeHelper::SymbolDependsOnSymbol(sym, target, false))
        {
            Fail(CircularReference);
            return {NoValue, EvaluationError};
        }
        Pending();
        mUndefined->AddSymbol(sym);
        return {NoValue, WaitingForSymbol};
    }

    const ASTNode* qualifier = node->right.node;
    if (qualifier && qualifier->type == UnitQualifier)
    {
        // A qualifier may be there only to name a run, in which case its unit is kNoUnit and sets
        // no bit.
        if (qualifier->left.u32 != kNoUnit)
            mInfoFlags |= Bit(UnitQualifierBit);
        if (HasDataSetGroup(node))
            mInfoFlags |= Bit(SomeRunsSpecifiedBit);
    }
    // Finds loops that run through other definitions: a = b + 1 is refused when b already depends
    // on a. Both the symbol and its linked partner are followed.
    if (target && ((linked && ZCalcNodeHelper::SymbolDependsOnSymbol(linked, target, false)) ||
                   ZCalcNodeHelper::SymbolDependsOnSymbol(sym, target, false)))
    {
        Fail(CircularReference);
        return {NoValue, EvaluationError};
    }
    // Single values leave before the test for data columns, so they are accepted where columns are
    // not, and they are not listed as measurements.
    if (IsSingleValueData(sym->type))
        return {SingleValue, NotEvaluated};
    if (!mDataColumnsAllowed)
    {
        Fail(DataColumnNotAllowed);
        return {NoValue, EvaluationError};
    }
    mMeasurements->AddNode(node);
    return {DataColumnValue, NotEvaluated};
}

// Checks a plain or a transformed call against the function table: first the number of arguments,
// then each argument by its kind, then what the function needs of the evaluation. The type comes
// from the caller because the two node types keep it in different places.
ZCalcValidator::Outcome ZCalcValidator::RecValidateFunction(ASTNode* call, FuncType type)
{
    const auto failed = [this, call](ExpressionValidity code) -> Outcome
    {
        Fail(code);
        mErrorCallNode = call;
        return Apply(call, {NoValue, EvaluationError});
    };
    // The distance from FuncOutputswitch is added to the first error code, so the three output
    // functions and their three codes must be numbered in the same order.
    if (type == FuncOutputswitch || type == FuncOutputvoltage || type == FuncOutputstate)
        return failed(ExpressionValidity(type - FuncOutputswitch + OutputSwitchInExpression));

    const int row = ZCalcFunctionInfo::GetFunctionIndex(type);
    // These flags are set before the arguments are looked at, so they are there even if the call
    // then fails.
    switch (ZCalcFunctionInfo::GetProcessingType(row))
    {
    case RunningStatisticsProcessing:
        mInfoFlags |= Bit(RunningStatisticsBit) | Bit(LosslessRecalculationBit);
        break;
    case HistoryProcessing:
        mInfoFlags |= Bit(HistoryBit) | Bit(IrregularIntervalBit);
        if (type == FuncDiff || type == FuncPrevious)
            mInfoFlags |= Bit(KeepsRowPlacementBit) | Bit(LooksBackBit);
        else if (type == FuncIntegral)
            mInfoFlags |= Bit(ShiftedPlacementBit);
        break;
    case FilterProcessing:
        mInfoFlags |= Bit(LossyBit);
        break;
    case PeakProcessing:
        mInfoFlags |= Bit(RunningStatisticsBit) | Bit(LossyBit);
        break;
    case WaveProcessing:
        mInfoFlags |= Bit(HistoryBit) | Bit(IrregularIntervalBit) | Bit(LossyBit);
        break;
    case SmoothProcessing:
        mInfoFlags |= Bit(FilterBit);
        break;
    default:
        break;
    }
    // A type outside the function table has no signature to check against; the call gives no value
    // and raises no error of its own.
    if (row >= int(FunctionTokenCount))
        return Apply(call, {NoValue, NotEvaluated});
    const ValueKind returnKind = KindOfReturnType(ZCalcFunctionInfo::GetFunctionReturnType(row));
    const int count = int(ZCalcFunctionInfo::GetFunctionArgCount(row));

    ASTNode* arguments = call->right.node;
    if (!arguments)
    {
        if (count > 0)
            return failed(WrongArgumentCount);
        return Apply(call, {returnKind, NotEvaluated});
    }
    if (ZCalcNodeHelper::DetermineNumArgumentNodes(call) != count)
        return failed(WrongArgumentCount);

    // ValidateArgument advances this count for each argument it takes, so it serves both as the
    // position in the signature and as the final tally.
    int accepted = 0;
    bool waiting = false;
    RecValidateArguments(arguments, row, accepted, waiting);
    if (!IsValid())
    {
        // As the recursion unwinds, an enclosing call writes itself over the inner one, so for
        // g(f(x)) with an error in x the node kept is that of g.
        mErrorCallNode = call;
        return Apply(call, {NoValue, EvaluationError});
    }
    if (accepted < count)
        return failed(WrongArgumentCount);
    if (ZCalcFunctionInfo::RequiresTransform(row))
    {
        // The last literal accepted serves as the transform's parameter. Negative, infinite and
        // too large values become 0, because converting them to an unsigned 64-bit integer, which
        // ends near 1.84e19, would be undefined.
        const double literal = mLastLiteral;
        const uint64_t parameter = literal > 0.0 && literal < 1.8e19 ? uint64_t(literal) : 0;
        CharacterizeSpecificFunction(type, parameter);
        // A TransformedCall has its holder already; only plain calls are listed as needing one.
        if (call->type != TransformedCall)
            mTransformCalls->AddNode(call);
        mInfoFlags |= Bit(NeedsTransformBit);
        // The widest span of all smoothing calls is kept.
        if (ZCalcFunctionInfo::GetProcessingType(row) == SmoothProcessing && parameter > mSmoothingSpan)
            mSmoothingSpan = parameter;
    }
    else if (type == FuncArcsin || type == FuncArccos || type == FuncArctan)
    {
        mInfoFlags |= Bit(AngleUnitBit);
    }
    else if ((type == FuncSin || type == FuncCos || type == FuncTan) && arguments->type != DegreesLiteral)
    {
        // A literal in degrees carries its own unit, so the sine of one does not set the bit. In
        // parentheses the argument's node type is Parentheses and the bit is set.
        mInfoFlags |= Bit(AngleUnitBit);
    }
    Apply(call, {returnKind, NotEvaluated});
    // The call itself can be evaluated; what waits is below it.
    return {returnKind, waiting ? WaitingForSymbol : NotEvaluated};
}

// An argument list is a tree of pairs whose leaves are visited from left to right. The shared
// index gives each leaf its place: ((a;b);c) checks a, b and c against kinds 0, 1 and 2.
ZCalcValidator::Outcome ZCalcValidator::RecValidateArguments(ASTNode* node, int row, int& index,
                                                             bool& waiting)
{
    if (node && node->type == ArgumentList)
    {
        const Outcome left = RecValidateArguments(node->left.node, row, index, waiting);
        Outcome right{NoValue, NotEvaluated};
        if (!node->right.node)
        {
            Fail(SyntaxError);
        }
        else if (IsValid() || mCollectsUndefined)
        {
            // After an error the later arguments are walked only when undefined symbols are
            // collected, so that names in them still reach the caller's list.
            right = RecValidateArguments(node->right.node, row, index, waiting);
        }
        return Apply(node, {Combine(left.kind, right.kind), Combine(left.state, right.state)});
    }
    return ValidateArgument(node, ZCalcFunctionInfo::GetFunctionArgType(row, index), row, index, waiting);
}

// Checks one argument against its kind. The index moves on only when the argument is accepted;
// RecValidateFunction relies on that to see whether all were.
ZCalcValidator::Outcome ZCalcValidator::ValidateArgument(ASTNode* node, ArgType kind, int row, int& index,
                                                         bool& waiting)
{
    const auto rejected = [&]() -> Outcome
    {
        // An error found deeper in the argument says more than the refusal here, so it is kept
        // along with the position recorded for it.
        if (IsValid())
        {
            const int count = int(ZCalcFunctionInfo::GetFunctionArgCount(row));
            // An index past the signature means one argument too many, not one of the wrong kind.
            Fail(index < count ? RejectionCode(kind) : WrongArgumentCount);
            mErrorArgumentIndex = index;
            mExpectedArgumentKind = kind;
        }
        return Apply(node, {NoValue, EvaluationError});
    };

    switch (kind)
    {
    case SingleValueArgument:
    case DataColumnArgument:
    case ValueOrColumnArgument:
    {
        const Outcome outcome = RecValidateExpression(node);
        // Whether an awaited symbol will be a number or a column is not known yet, so the argument
        // is accepted for now and the call is told that something below it waits.
        if (outcome.state == WaitingForSymbol)
        {
            waiting = true;
            ++index;
            return outcome;
        }
        const bool fits = kind == SingleValueArgument  ? outcome.kind == SingleValue
                          : kind == DataColumnArgument ? outcome.kind == DataColumnValue
                                                       : outcome.kind != NoValue;
        // An expression that failed with NoValue also lands here, since it fits no kind; its own
        // error code then stands.
        if (!fits)
            return rejected();
        ++index;
        return outcome;
    }
    case NumberLiteralArgument:
    {
        double sign = 1.0;
        // The constness comes only from Unwrapped's signature; the literal is part of the same
        // writable tree as the node.
        ASTNode* literal = const_cast<ASTNode*>(Unwrapped(node, true, sign));
        if (!literal || !IsConstant(literal->type))
            return rejected();
        if (!ValidateNumberNode(literal))
            return Apply(node, {NoValue, EvaluationError});
        mLastLiteral = literal->type == InfinityLiteral ? std::numeric_limits<double>::infinity()
                                                        : sign * literal->left.number;
        ++index;
        return Apply(node, {SingleValue, NotEvaluated});
    }
    case IntegerAtLeastOneArgument:
    case IntegerAtLeastTwoArgument:
    case OddIntegerArgument:
        if (!RecValidateIntegerArgument(node, kind))
            return IsValid() ? rejected() : Apply(node, {NoValue, EvaluationError});
        ++index;
        return Apply(node, {SingleValue, NotEvaluated});
    case MeasurementReferenceArgument:
    {
        ASTNode* reference = node;
        // Only parentheses are looked through. With a sign or an operation the argument would be a
        // computed column, not a reference to a measurement.
        while (reference && reference->type == Parentheses)
            reference = reference->left.node;
        symbol* sym = reference && reference->type == Reference ? reference->left.sym : nullptr;
        if (sym && IsMultiValueData(sym->type))
        {
            // This kind does not pass through ValidateSymbolNode, so the reference has to be
            // listed here for its flags to be derived later.
            mMeasurements->AddNode(reference);
            ++index;
            return Apply(node, {DataColumnValue, NotEvaluated});
        }
        if (sym && IsUndefined(sym))
        {
            Pending();
            mUndefined->AddSymbol(sym);
            waiting = true;
            ++index;
            // When the reference stood in parentheses, both it and the outer node are marked as
            // waiting.
            Apply(reference, {DataColumnValue, WaitingForSymbol});
            return Apply(node, {DataColumnValue, WaitingForSymbol});
        }
        return rejected();
    }
    default:
        return rejected();
    }
}

// Reports the specific code itself and leaves the number in mLastLiteral, from where
// RecValidateFunction takes it as a span or look-back.
bool ZCalcValidator::RecValidateIntegerArgument(ASTNode* node, ArgType kind)
{
    double value = 0.0;
    const ExpressionValidity code = ValidateIntegerNode(node, kind, value);
    if (code != Valid)
    {
        Fail(code);
        Apply(node, {NoValue, EvaluationError});
        return false;
    }
    mLastLiteral = value;
    return true;
}

// Returns its verdict instead of failing, so ValidateModelRange can use it as a plain test and
// report a code of its own. "3e2" passes as 300, while "3.0" is refused for its separator whatever
// its value.
ExpressionValidity ZCalcValidator::ValidateIntegerNode(ASTNode* node, ArgType kind, double& value)
{
    double sign = 1.0;
    const ASTNode* literal = Unwrapped(node, true, sign);
    const ExpressionValidity own = OwnIntegerCode(kind);
    if (!literal || literal->type != NumberLiteral)
        return own;
    if (const char* text = literal->right.text)
    {
        const char* exponent = ExponentOf(text);
        bool others = false;
        const size_t mantissa = exponent ? size_t(exponent - text) : std::strlen(text);
        if (CountSeparators(text, mantissa, others) > 0)
            return own;
        // With no separator and nothing else before the exponent letter, the text starts with that
        // letter.
        if (exponent && !others)
            return NumberWithoutDigits;
        bool rest = false;
        if (exponent && CountSeparators(exponent, std::strlen(exponent), rest) > 0)
            return MisplacedDecimalSeparator;
    }
    value = sign * literal->left.number;
    switch (kind)
    {
    case IntegerAtLeastOneArgument:
        return value >= 1.0 ? Valid : own;
    case IntegerAtLeastTwoArgument:
        return value >= 2.0 ? Valid : own;
    default:
        // A smoothing window: odd, from five rows up to what the smoothing operator can fit.
        if (!(value >= double(kSmallestOddSpan)) || value > double(ZSmoothOperator::kMaxSpan))
            return own;
        // The limits tested above keep the conversion to an integer defined. An even window such
        // as 8 leaves 0 and is refused; 5 is the smallest that passes.
        return (uint64_t(value) % 2) == 1 ? Valid : own;
    }
}

// Records how many rows around the current one a call reads, keeping the maximum over all calls.
// Previous looks back by its parameter; a derivative looks the same distance k both ways.
void ZCalcValidator::CharacterizeSpecificFunction(FuncType type, uint64_t parameter)
{
    if (type == FuncPrevious)
    {
        mLookBack = std::max(mLookBack, parameter);
        return;
    }
    if (type != FuncDerivative)
        return;
    uint64_t k = 0;
    if (parameter == 2)
    {
        // Two rows have their result between them, so the placement shifts, but k stays 0.
        mInfoFlags |= Bit(ShiftedPlacementBit);
    }
    else if (parameter % 2 == 1)
    {
        // An odd window is centred on a row: 5 rows are the row itself and 2 on each side.
        k = (parameter - 1) / 2;
        mInfoFlags |= Bit(LooksBackBit) | Bit(LooksAheadBit);
    }
    else
    {
        // An even window shifts the placement: 4 rows give k = 1. A parameter of 0, which stands
        // for a literal out of range, also comes here, and the test keeps the unsigned subtraction
        // from wrapping.
        k = parameter >= 2 ? (parameter - 2) / 2 : 0;
        mInfoFlags |= Bit(ShiftedPlacementBit) | Bit(LooksBackBit) | Bit(LooksAheadBit);
    }
    mLookBack = std::max(mLookBack, k);
    mLookAhead = std::max(mLookAhead, k);
}

// Works out a bound or third part as a constant while validating. A refused part comes back with
// ok unset, and the caller chooses the error code that fits the place.
ZCalcValidator::RangePart ZCalcValidator::RecValidateModelRangeArgument(ASTNode* node, bool thirdPart)
{
    RangePart part;
    if (!node)
        return part;
    switch (node->type)
    {
    case NumberLiteral:
    case DegreesLiteral:
    case InfinityLiteral:
        if (!ValidateNumberNode(node))
            return part;
        part.ok = true;
        part.degrees = node->type == DegreesLiteral;
        if (node->type == InfinityLiteral)
        {
            part.infinite = true;
            // The sign of an infinity literal is kept in its left link, where 255 stands for
            // minus.
            part.value = node->left.u8 == 255 ? -std::numeric_limits<double>::infinity()
                                              : std::numeric_limits<double>::infinity();
        }
        else
        {
            part.value = node->left.number;
        }
        return part;
    case Reference:
        if (node->left.sym && IsSingleValueData(node->left.sym->type))
        {
            part.ok = true;
            part.involvesReference = true;
            // The symbol's value at this moment is used, so the verdict on the range holds for
            // that value. The mark lets the point count be tested by value, as a reference has no
            // typed number.
            part.value = node->left.sym->value;
        }
        return part;
    case Divide:
    case ImpliedMultiply:
    {
        const RangePart a = RecValidateModelRangeArgument(node->left.node, thirdPart);
        const RangePart b = a.ok ? RecValidateModelRangeArgument(node->right.node, thirdPart) : RangePart();
        if (!a.ok || !b.ok)
            return part;
        part.ok = true;
        part.value = node->type == Divide ? a.value / b.value : a.value * b.value;
        part.degrees = a.degrees || b.degrees;
        part.involvesReference = a.involvesReference || b.involvesReference;
        // A quotient such as 1/0 or a product that overflows counts as an infinite bound, just
        // like the literal.
        part.infinite = std::isinf(part.value);
        return part;
    }
    case Negate:
    case UnaryPlus:
        // A leading plus has a meaning only in the third part, where it marks a step; in a bound
        // it is refused.
        if (node->type == UnaryPlus && !thirdPart)
            return part;
        part = RecValidateModelRangeArgument(node->left.node, thirdPart);
        if (node->type == Negate)
            part.value = -part.value;
        return part;
    default:
        // Sums, products with "*" and calls give no constant: the range is refused rather than built
        // on an undefined value.
        return part;
    }
}

// Works out both bounds for the caller and requires them to share a unit: 0 to 90 degrees with
// only the upper marked fails with MixedRangeUnits. The upper bound is not looked at once the
// lower is refused.
ZCalcValidator::Outcome ZCalcValidator::ValidateValueRange(ASTNode* bounds, RangePart& lower,
                                                           RangePart& upper)
{
    if (!bounds || !bounds->left.node || !bounds->right.node)
    {
        Fail(BadRangeBound);
        return {NoValue, EvaluationError};
    }
    lower = RecValidateModelRangeArgument(bounds->left.node, false);
    upper = lower.ok ? RecValidateModelRangeArgument(bounds->right.node, false) : RangePart();
    if (!lower.ok || !upper.ok)
    {
        Fail(BadRangeBound);
        return {NoValue, EvaluationError};
    }
    if (lower.degrees != upper.degrees)
    {
        Fail(MixedRangeUnits);
        return {NoValue, EvaluationError};
    }
    return {ModelRangeValue, NotEvaluated};
}

// Accepts two bounds alone, bounds with a point count, or bounds with a signed step. The sign
// alone tells the last two apart: 5 asks for five points, +5 for steps of five.
ZCalcValidator::Outcome ZCalcValidator::ValidateModelRange(ASTNode* range)
{
    mInfoFlags |= Bit(ModelRangeBit);
    const auto result = [this]() -> Outcome
    {
        if (IsValid())
            return {ModelRangeValue, NotEvaluated};
        // Errors that belong to the range itself keep the kind of a range, so the result type
        // still tells what was typed.
        return {IsInvalidModelRange(mValidity) ? ModelRangeValue : NoValue, EvaluationError};
    };
    ASTNode* bounds = range->left.node;
    if (!bounds || bounds->type != RangeBounds)
    {
        Fail(BadRangeForm);
        return result();
    }
    RangePart lower;
    RangePart upper;
    if (ValidateValueRange(bounds, lower, upper).kind != ModelRangeValue)
        return result();
    ASTNode* third = range->right.node;
    if (!third)
    {
        mInfoFlags |= Bit(FirstRangeOutputBit);
        if (lower.infinite || upper.infinite)
            mInfoFlags |= Bit(SecondRangeOutputBit);
        return result();
    }
    // With a third part the lower bound has to be finite, whether points are counted or steps
    // taken.
    if (lower.infinite)
    {
        Fail(BadRangeForm);
        return result();
    }
    // Decided from the node before it is evaluated, because the value of +2 no longer shows its
    // plus sign.
    const bool step = third->type == UnaryPlus || third->type == Negate ||
                      (third->type == NumberLiteral && third->left.number < 0.0);
    const RangePart part = RecValidateModelRangeArgument(third, true);
    if (!part.ok)
    {
        Fail(BadRangeThirdPart);
        return result();
    }
    if (!step)
    {
        if (part.degrees)
        {
            Fail(BadRangeThirdPart);
            return result();
        }
        if (upper.infinite)
        {
            // A number of points cannot be spread over an infinite range; the code tells which way
            // the range runs.
            Fail(upper.value > lower.value ? RangeDirectionUp : RangeDirectionDown);
            return result();
        }
        bool integral = false;
        if (part.involvesReference)
        {
            // A part with a reference has no text to check as a whole, so its value decides: 4
            // passes, 2.5 differs from its floor and is refused.
            integral = part.value >= 1.0 && part.value == std::floor(part.value);
        }
        else
        {
            double value = 0.0;
            // Only a literal passes here, bare or in parentheses: 10/2 is refused although its
            // value is whole, because its node is no number literal.
            integral = ValidateIntegerNode(third, IntegerAtLeastOneArgument, value) == Valid;
        }
        if (!integral)
            Fail(BadPointCount);
        return result();
    }
    // The step must lead from the lower towards the upper bound: 0 to 10 with -1 fails with
    // RangeDirectionUp, 10 to 0 with +1 with RangeDirectionDown. Equal bounds leave no direction
    // at all. Units are compared with the bounds only when the upper one is finite.
    if (upper.value > lower.value && part.value < 0.0)
        Fail(RangeDirectionUp);
    else if (upper.value == lower.value)
        Fail(BadRangeForm);
    else if (upper.value < lower.value && part.value > 0.0)
        Fail(RangeDirectionDown);
    else if (!upper.infinite && part.degrees != lower.degrees)
        Fail(BadRangeThirdPart);
    else if (upper.infinite)
        mInfoFlags |= Bit(SecondRangeOutputBit);
    return result();
}

// Derives from the listed references which kinds of columns are read, whether the latest run is
// followed and whether the data sets to combine are clear.
void ZCalcValidator::CharacterizeBehaviorFromMeasurements()
{
    bool latest = false;
    int multiSet = 0;
    int multiSetUserEntered = 0;
    // Stays true for an empty list, which is why AllRunsSpecifiedBit below also asks that some run
    // was named.
    bool allRunsSpecified = true;
    for (int i = 0; i < mMeasurements->GetNodeCount(); ++i)
    {
        const ASTNode* reference = (*mMeasurements)[i];
        const symbol* sym = reference ? reference->left.sym : nullptr;
        if (!sym)
            continue;
        // For a symbol of the repository the linked partner tells the real column type and source.
        if (sym->repositoryFlag && sym->linked)
            sym = sym->linked;
        const bool runNamed = HasDataSetGroup(reference);
        allRunsSpecified = allRunsSpecified && runNamed;
        bool tracksRuns = false;
        // The call also fills tracksRuns, so calculation columns use it for that alone and drop
        // the count.
        const auto sets = [&]()
        { return ZCalcExpressionHelper::GetNumDataSourceSets(sym->GetDataSourceID(), tracksRuns); };
        switch (sym->type)
        {
        case ModelRangeColumnSymbol:
            mBehaviorFlags |= Bit(OwnsMeasurementBit) | Bit(ModelRangeColumnBit);
            CharacterizeModelData(sym);
            break;
        case SensorColumnSymbol:
            mBehaviorFlags |= Bit(OwnsMeasurementBit) | Bit(SensorColumnBit);
            if (!runNamed)
                latest = true;
            break;
        case TimeColumnSymbol:
            mBehaviorFlags |= Bit(OwnsMeasurementBit) | Bit(TimeColumnBit);
            break;
        case CalculationColumnSymbol:
            mBehaviorFlags |= Bit(OwnsMeasurementBit) | Bit(CalculationColumnBit);
            sets();
            if (!runNamed && tracksRuns)
                latest = true;
            break;
        case UserEnteredColumnSymbol:
        case OtherColumnSymbol:
        {
            mBehaviorFlags |= Bit(OwnsMeasurementBit);
            if (sym->type == UserEnteredColumnSymbol)
                mBehaviorFlags |= Bit(UserEnteredColumnBit);
            const int count = sets();
            if (tracksRuns)
            {
                latest = true;
            }
            else if (count > 1 && !runNamed)
            {
                // Counts columns with several data sets of which none was chosen by name.
                ++multiSet;
                if (sym->type == UserEnteredColumnSymbol)
                    ++multiSetUserEntered;
            }
            break;
        }
        default:
            break;
        }
    }
    if (latest)
        mInfoFlags |= Bit(LatestDataBit);
    // One such column beside the latest run, or two of them together, leaves open which sets
    // belong together. If all of them were entered by the user this is accepted: two user-entered
    // columns pass, one of them with another kind does not.
    if (((latest && multiSet >= 1) || (!latest && multiSet >= 2)) && multiSetUserEntered != multiSet)
        Fail(AmbiguousDataSets);
    if ((mInfoFlags & Bit(SomeRunsSpecifiedBit)) && allRunsSpecified)
        mInfoFlags |= Bit(AllRunsSpecifiedBit);
}

// Takes over the output bits of the range that fills the column, so an expression reading it is
// marked like the range itself. Without a manager or an expression for the column the flags stay
// as they are.
void ZCalcValidator::CharacterizeModelData(const symbol* sym)
{
    ZCalcManager* manager = ZCalcManager::Instance();
    ICalculationExpressionAccess* access =
        manager ? manager->GetCalcExpression(sym->GetDataSourceID()) : nullptr;
    ZCalculationSupport::ICalculationExpression* expression =
        access ? access->GetCalculationExpression() : nullptr;
    bool first = false;
    bool second = false;
    if (!expression || !expression->IsModelRange(first, second))
        return;
    if (first)
        mInfoFlags |= Bit(FirstRangeOutputBit);
    if (second)
        mInfoFlags |= Bit(SecondRangeOutputBit);
}

void ZCalcValidator::CharacterizeBehaviorFromTransforms()
{
    for (int i = 0; i < mBoundTransformNodes->GetNodeCount(); ++i)
    {
        const ASTNode* call = (*mBoundTransformNodes)[i];
        const ZCalcTransformedCall* holder = call ? call->left.transform : nullptr;
        // The binding's symbol of the hidden column, or the column itself while the binding has none.
        if (!holder || (!holder->GetDataSourceSymbol() &&
                        !ZCalcExpressionHelper::GetCalculationDataSource(holder->GetDataSourceID())))
            continue;
        // The expression owns the hidden column as a calculation column. What the transform reads
        // in turn is only used, so the holder's flags are masked to that group.
        mBehaviorFlags |= Bit(OwnsMeasurementBit) | Bit(CalculationColumnBit) |
                          (holder->GetBehaviorFlags() & ZCalcExpressionInfoFlags::UsedMeasurementMask);
        bool tracksRuns = false;
        ZCalcExpressionHelper::GetNumDataSourceSets(holder->GetDataSourceID(), tracksRuns);
        if (tracksRuns)
            mInfoFlags |= Bit(LatestDataBit);
    }
}

// Bound transforms count as distinct without comparison, and one beside any reference is enough.
// References are compared by symbol, so a * a reads one measurement and a * b two.
bool ZCalcValidator::OwnsMultipleMeasurements() const
{
    const int bound = mBoundTransformNodes->GetNodeCount();
    const int references = mMeasurements->GetNodeCount();
    if (bound > 1 || (references >= 1 && bound == 1))
        return true;
    if (references < 2)
        return false;
    const symbol* first = (*mMeasurements)[0]->left.sym;
    for (int i = 1; i < references; ++i)
        if ((*mMeasurements)[i]->left.sym != first)
            return true;
    return false;
}

// Counts the leaves of the argument tree: ((a;b);c) gives 2 + 1 = 3, a single argument 1 and no
// node 0.
int ZCalcValidator::RecNumArguments(const ASTNode* node)
{
    if (!node)
        return 0;
    if (node->type != ArgumentList)
        return 1;
    return RecNumArguments(node->left.node) + RecNumArguments(node->right.node);
}

void ZCalcValidator::GetResultInfo(ExpressionResultInfo& info) const
{
    info.infoFlags = mInfoFlags;
    info.behaviourFlags = mBehaviorFlags;
    info.smoothingSpan = mSmoothingSpan;
    info.lookBack = mLookBack;
    info.lookAhead = mLookAhead;
    info.validity = mValidity;
    info.resultType = mResultType;
    // Validation computes no result; the field is only given a defined value.
    info.value = 0.0;
    if (mErrorCallNode)
    {
        // The left link holds a transform or a symbol depending on the node type, so the type has
        // to be tested before either is read.
        const FuncType type =
            mErrorCallNode->type == TransformedCall
                ? (mErrorCallNode->left.transform ? mErrorCallNode->left.transform->GetFunctionType()
                                                  : FuncNoSymbol)
                : (mErrorCallNode->left.sym ? mErrorCallNode->left.sym->functionType : FuncNoSymbol);
        // The text is the function's type as a single character code, not a message; whoever shows
        // it has to turn the code back into a function.
        info.errorText = QString(QChar(ushort(type)));
    }
}

// Prints a line for four of the error codes and stays silent for the others. The argument position
// counts from 0.
void ZCalcValidator::ReportErrors() const
{
    switch (mValidity)
    {
    case WrongArgumentCount:
        std::printf("Wrong number of parameters\n");
        break;
    case BadArgument:
        std::printf("Bad function call for argument %d: expected ", mErrorArgumentIndex);
        if (const char* text = ExpectedArgumentText(mExpectedArgumentKind))
            std::printf("%s\n", text);
        break;
    case IllegalAssignment:
        std::printf("Illegal assignment\n");
        break;
    case CircularReference:
        std::printf("Symbol has a circular reference!\n");
        break;
    default:
        break;
    }
    std::fflush(stdout);
}

// Drops evaluation states so that the tree can be evaluated again, leaving constants alone. It
// compares with the symbol assigned in the last Validate, so it belongs to the same tree.
void ZCalcValidator::UnevaluateExpression(ASTNode* root, bool keepPending) const
{
    const symbol* assigned = mAssignedSymbol;
    ZCalcNodeVisitor::Walk(root,
                           [assigned, keepPending](ASTNode* node)
                           {
                               if (IsConstant(node->type))
                                   return false;
                               if (node->type == Reference)
                               {
                                   const symbol* sym = node->left.sym;
                                   // References to the assigned symbol or to undefined ones keep
                                   // their state; with keepPending so do those that read a data
                                   // column.
                                   const bool keep = !sym || sym == assigned || IsUndefined(sym) ||
                                                     (keepPending && node->state == ReadsDataColumn);
                                   if (!keep)
                                       node->Forget();
                                   return false;
                               }
                               node->Forget();
                               return true;
                           });
}

// Turns transformed calls back into plain ones, so the next Validate lists them again as needing a
// transform. Their arguments stay in place on the right.
void ZCalcValidator::ClearTransforms(ASTNode* root)
{
    ZCalcNodeVisitor::Walk(root,
                           [](ASTNode* node)
                           {
                               if (node->type == TransformedCall)
                               {
                                   ZCalcTransformedCall* holder = node->left.transform;
                                   node->Retype(FunctionCall);
                                   // The holder was saved before this because its place on the
                                   // left is taken by the symbol, and it is deleted last because
                                   // the symbol is still read from it.
                                   node->BindSymbol(holder ? holder->GetFunctionSymbol() : nullptr);
                                   delete holder;
                               }
                               return true;
                           });
}
