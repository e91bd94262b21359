#pragma once
#include "ZCalcNodeArray.h"
#include "ZCalcParserLib.h"
#include "ZCalcSymbolArray.h"
#include <cstdint>

struct ASTNode;
struct ExpressionResultInfo;
struct symbol;

namespace ZData
{
class IRepository;
}

// Checks a parsed tree before it is evaluated: calls against the function table, references, number
// texts, assignments and model ranges. It records in each node the state the evaluator starts from, works
// out the kind of result, collects what the expression objects need and sums the expression's behaviour
// up in the two flag words. One validator serves one validation (or a few in a row on one tree).
class ZCalcValidator
{
public:
    // Bits of the two flag words that callers test by name.
    enum InfoBit : int
    {
        AssignmentBit = 0,
        ModelRangeBit = 1,
        ReferenceOnlyBit = 2,
        AngleUnitBit = 3,
        FirstRangeOutputBit = 4,
        SecondRangeOutputBit = 5,
        LatestDataBit = 6,
        ForcesCalculatedColumnBit = 7,
        NeedsTransformBit = 8,
        RunningStatisticsBit = 9,
        HistoryBit = 10,
        FilterBit = 11,
        IrregularIntervalBit = 12,
        // Results placed between rows (integral, derivatives of even span).
        ShiftedPlacementBit = 13,
        // Given back with the irregular-interval answer.
        IntervalOutputBit = 14,
        // Results keep their rows' x (previous, diff).
        KeepsRowPlacementBit = 15,
        LooksBackBit = 16,
        LooksAheadBit = 17,
        LossyBit = 18,
        UnitQualifierBit = 20,
        SomeRunsSpecifiedBit = 21,
        AllRunsSpecifiedBit = 22,
        LosslessRecalculationBit = 25
    };
    enum BehaviorBit : int
    {
        OwnsMeasurementBit = 0,
        SensorColumnBit = 1,
        TimeColumnBit = 2,
        ModelRangeColumnBit = 3,
        MultipleMeasurementsBit = 4,
        CalculationColumnBit = 5,
        UserEnteredColumnBit = 7,
        UsedMeasurementShift = 16
    };
    static constexpr uint64_t Bit(int bit) { return uint64_t(1) << bit; }

    ZCalcValidator() = default;

    void SetApplyStates(bool apply) { mApplyStates = apply; }
    // The repository whose sources the symbols stand for; without one, no assignment is known to be to
    // an experimental constant. It outlives the validator.
    void SetRepository(const ZData::IRepository* repository) { mRepository = repository; }
    // A transformed call bound to a hidden column counts as a data column.
    void SetBoundTransforms(bool bound) { mBoundTransforms = bound; }
    void SetDataColumnsAllowed(bool allowed) { mDataColumnsAllowed = allowed; }
    // Circular references are sought against the assigned symbol's linked symbol.
    void SetLinkedTarget(bool linked) { mLinkedTarget = linked; }

    // The collections may be none; the given ones are cleared first.
    void Validate(ASTNode* root, ZCalcNodeArray* measurementNodes, ZCalcNodeArray* transformCallNodes,
                  ZCalcNodeArray* boundTransformNodes, ZCalcSymbolArray* undefinedSymbols);
    void GetResultInfo(ExpressionResultInfo& info) const;
    // The message of the validity on standard output, for four of the codes.
    void ReportErrors() const;
    // The text ReportErrors gives an expected argument kind; none above the last kind.
    static const char* ExpectedArgumentText(ZCalcParserLib::ArgType kind);
    // Resets the states of a tree for a new evaluation; literals, and references that cannot be read
    // again yet, keep theirs.
    void UnevaluateExpression(ASTNode* root, bool keepPending) const;
    // Turns every transformed call back into a plain call, destroying its transform holder.
    static void ClearTransforms(ASTNode* root);

    ZCalcParserLib::ExpressionValidity GetValidity() const { return mValidity; }
    ZCalcParserLib::ResultType GetResultType() const { return mResultType; }
    uint64_t GetInfoFlags() const { return mInfoFlags; }
    uint64_t GetBehaviorFlags() const { return mBehaviorFlags; }
    uint64_t GetSmoothingSpan() const { return mSmoothingSpan; }
    uint64_t GetLookBack() const { return mLookBack; }
    uint64_t GetLookAhead() const { return mLookAhead; }
    int GetErrorArgumentIndex() const { return mErrorArgumentIndex; }
    ZCalcParserLib::ArgType GetExpectedArgumentKind() const { return mExpectedArgumentKind; }
    ASTNode* GetErrorCallNode() const { return mErrorCallNode; }
    symbol* GetAssignedSymbol() const { return mAssignedSymbol; }

private:
    // What one node gives.
    enum ValueKind : int
    {
        NoValue,
        SingleValue,
        DataColumnValue,
        ModelRangeValue
    };
    struct Outcome
    {
        ValueKind kind;
        ZCalcParserLib::EvaluationState state;
    };
    // A constant part of a model range.
    struct RangePart
    {
        bool ok = false;
        double value = 0.0;
        bool degrees = false;
        bool involvesReference = false;
        bool infinite = false;
    };

    bool IsValid() const { return ZCalcParserLib::IsValidExpression(mValidity); }
    void Fail(ZCalcParserLib::ExpressionValidity code) { mValidity = code; }
    // An undefined symbol leaves a valid expression pending but never hides an error.
    void Pending();
    Outcome Apply(ASTNode* node, Outcome outcome) const;
    static ZCalcParserLib::EvaluationState Combine(ZCalcParserLib::EvaluationState a,
                                                   ZCalcParserLib::EvaluationState b);
    // Of two operands: a column when either is one, a single value when both give a value.
    static ValueKind Combine(ValueKind a, ValueKind b);
    static ZCalcParserLib::ResultType ResultOf(ValueKind kind, bool assigned);
    static ValueKind KindOfReturnType(ZCalcParserLib::ArgType type);
    // What an assignment makes of its symbol.
    static ZCalcParserLib::SymbolType AssignedSymbolType(ValueKind kind);

    Outcome RecValidateExpression(ASTNode* node);
    Outcome ValidateSymbolNode(ASTNode* node);
    bool ValidateNumberNode(ASTNode* node);
    Outcome RecValidateFunction(ASTNode* call, ZCalcParserLib::FuncType type);
    Outcome RecValidateArguments(ASTNode* node, int row, int& index, bool& waiting);
    Outcome ValidateArgument(ASTNode* node, ZCalcParserLib::ArgType kind, int row, int& index, bool& waiting);
    bool RecValidateIntegerArgument(ASTNode* node, ZCalcParserLib::ArgType kind);
    ZCalcParserLib::ExpressionValidity ValidateIntegerNode(ASTNode* node, ZCalcParserLib::ArgType kind,
                                                           double& value);
    void CharacterizeSpecificFunction(ZCalcParserLib::FuncType type, uint64_t parameter);
    Outcome ValidateModelRange(ASTNode* range);
    Outcome ValidateValueRange(ASTNode* bounds, RangePart& lower, RangePart& upper);
    RangePart RecValidateModelRangeArgument(ASTNode* node, bool thirdPart);
    void CharacterizeBehaviorFromMeasurements();
    void CharacterizeModelData(const symbol* sym);
    void CharacterizeBehaviorFromTransforms();
    bool OwnsMultipleMeasurements() const;
    static int RecNumArguments(const ASTNode* node);

    bool mApplyStates = true;
    const ZData::IRepository* mRepository = nullptr;
    bool mBoundTransforms = false;
    bool mDataColumnsAllowed = true;
    bool mLinkedTarget = false;

    ZCalcParserLib::ResultType mResultType = ZCalcParserLib::NoResult;
    ZCalcParserLib::ExpressionValidity mValidity = ZCalcParserLib::Valid;
    uint64_t mInfoFlags = 0;
    uint64_t mBehaviorFlags = 0;
    int mErrorArgumentIndex = -1;
    uint64_t mSmoothingSpan = 0;
    uint64_t mLookBack = 0;
    uint64_t mLookAhead = 0;
    ASTNode* mErrorCallNode = nullptr;
    symbol* mAssignedSymbol = nullptr;
    ZCalcParserLib::ArgType mExpectedArgumentKind = ZCalcParserLib::NoArgument;
    // The value of the last literal argument examined: a data function's numeric parameter.
    double mLastLiteral = 0.0;

    // The caller's collections, or the validator's own when the caller gave none.
    ZCalcNodeArray mOwnMeasurements;
    ZCalcNodeArray mOwnTransformCalls;
    ZCalcNodeArray mOwnBoundTransforms;
    ZCalcSymbolArray mOwnUndefined;
    ZCalcNodeArray* mMeasurements = &mOwnMeasurements;
    ZCalcNodeArray* mTransformCalls = &mOwnTransformCalls;
    ZCalcNodeArray* mBoundTransformNodes = &mOwnBoundTransforms;
    ZCalcSymbolArray* mUndefined = &mOwnUndefined;
    bool mCollectsUndefined = false;
};
