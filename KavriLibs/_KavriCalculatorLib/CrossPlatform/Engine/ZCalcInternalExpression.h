/*
 * Stands behind a hidden column that computes one function call of a larger expression. The
 * repository side asks for dependencies, validity and row values through ICalculationExpression,
 * and the parser side reaches the same object through ICalculationExpressionAccess; both views
 * report the one mSourceID as their column. CreateCalcDataSource has to run before
 * StartCalculation. Questions that make no sense for a hidden column, such as its name, its text
 * or its visibility, are answered inline with fixed values.
 */
#pragma once
#include "ICalculationExpression.h"
#include "ICalculationExpressionAccess.h"
#include "ZCalcBaseExpression.h"
#include <cstdint>

// Used here through pointers and references alone, so forward declarations are enough.
class ZCalcExpression;
class ZCalcNodeArray;

// One data function of an expression computed into a hidden calculated column of its own, which the
// enclosing expression then reads like a measurement. Its root is the call node, which stays in the
// parent's tree; its validity, value and texts are the parent's.
class ZCalcInternalExpression : public ZCalcBaseExpression,
                                public ZCalculationSupport::ICalculationExpression,
                                public ZCalcParserLib::ICalculationExpressionAccess
{
public:
    ZCalcInternalExpression(ZCalcExpression* parent, ASTNode* call);
    // Removes the hidden column from the repository, recoverably.
    ~ZCalcInternalExpression() override;

    // Makes, binds and commits the hidden column that computes the call from the given inputs.
    // Creates the hidden column bound to this expression; it computes nothing before StartCalculation.
    void CreateCalcDataSource(const QString& parentName, const ZCalcNodeArray& inputs);
    void StartCalculation();
    void SetConfiguration(const ExpressionConfigurationInfo& config, bool recalc, bool notify);
    ZCalcTransformHelper* GetTransformHelper() const override;

    uint64_t GetInfoFlags() const { return mInfoFlags; }
    // Both flag words start at 0, so a reader that comes before they are worked out sees no bit
    // set.
    uint64_t GetBehaviorFlags() const { return mBehaviorFlags; }

    // ZCalculationSupport::ICalculationExpression
    bool IsExpressionValid(bool strict) override;
    bool IsExpressionReferenceOnly() override;
    bool IsImmediateCalculation(bool& valid, ZDataValue& value) override;
    bool IsModelRange(bool& continuous, bool& second) override;
    bool IsModel(bool& first, bool& second) override;
    bool IsClassifiedAsAnEquation() override { return false; }
    bool PrefersToBeVisible() override { return false; }
    bool UsesSpanOfData(unsigned long& span) override;
    bool SomeDependenciesHaveSpecifiedRuns() override;
    bool AllDependenciesHaveSpecifiedRuns() override;
    bool HasSensorMeasurementDependencies() override;
    bool IsLossyCalculation(bool& lossy, unsigned long& back, unsigned long& ahead) override;
    bool MayHaveIrregularInterval(bool& first, bool& second) override;
    bool LosslessCalculationRequiresRecalculationFromIndex(const ExperimentUID& set, unsigned int first,
                                                           unsigned int& from) override;
    bool GetExpressionTimerMode() override;
    bool GetExpressionModelRangeInfo(bool& byStep, double& start, double& end, double& step,
                                     int& count) override;
    bool GetNumberFormatterHint(ZNumberFormatter&) override { return false; }
    // Gives the same mSourceID as GetExpressionDataSourceID below, so a column found through one
    // interface is the column found through the other.
    ExperimentUID QueryExpressionDataSourceID() override { return mSourceID; }
    ZData::DataParameter::DataGroup::Enum QueryExpressionDataGroup() override;
    void GetExpressionDataDependencies(QList<ZExpressionDataDependencyInfo>& dependencies) override;
    void IndependentDataDependencyIdentified(int index, const ExperimentUID& source,
                                             unsigned int input) override;
    void ClearIndependentDataDependency(int index, const ExperimentUID& source, unsigned int input) override;
    void DataDependencyDataSetChanged(int index, const ExperimentUID& source, const ExperimentUID& oldSet,
                                      const ExperimentUID& newSet) override;
    void DataDependencyInputIndicesReady(QList<ZExpressionDataDependencyInfo>& dependencies) override;
    bool SuspendDependentExpressionEvaluation(const ExperimentUID&, bool) override { return false; }
    // A change of base unit is accepted and ignored: nothing in this object is updated by it.
    void OnDataDependencyBaseUnitChanged(unsigned int, const ExperimentUID&, ZData::UnitType::Enum,
                                         ZData::UnitType::Enum, ZData::UnitType::Enum) override
    {
    }
    bool RevalidateExpression(ZCalculationSupport::ValidationReason::Enum) override { return false; }
    int OnEvaluate(const ExperimentUID& set, unsigned int row, ZData::IDataBundlenD* bundle, bool timerMode,
                   ZDataPoint2D& point) override;
    int OnEvaluateRows(const ExperimentUID& set, unsigned int first, unsigned int count,
                       ZData::IDataBundlenD* bundle, bool timerMode, ZDataValue* xs, ZDataValue* ys,
                       unsigned int& written) override;
    int OnEvaluate(ZDataValue x, const QVector<ZData::CurveFit::Params>& parameters, ZDataValue& y) override;
    // The using line below keeps the base class's OnEvaluate overloads callable, since the
    // overloads declared here would otherwise hide them.
    int OnEvaluate(ZDataValue x, ZDataValue& y) override;
    using ZCalcBaseExpression::OnEvaluate;

    // ZCalcParserLib::ICalculationExpressionAccess
    int GetExpressionIndex(ZCalcParserLib::ScopeType& type) override;
    // The name and text queries ignore their arguments and return an empty string, so a caller
    // cannot tell one hidden column from another by its text.
    QString GetExpressionName(bool) override { return QString(); }
    QString GetExpressionString(bool, bool, bool, bool) override { return QString(); }
    QString GetExpressionMMLString(bool, bool, bool) override { return QString(); }
    QString GetExpressionString(unsigned int) override { return QString(); }
    QString GetExpressionMMLString(unsigned int) override { return QString(); }
    // There is no symbol that this expression assigns to, so callers have to expect null here.
    symbol* GetExpressionAssignmentSymbol() override { return nullptr; }
    // Null even after SetConfiguration has been called; callers must check before reading through
    // it.
    const ExpressionConfigurationInfo* GetExpressionConfigInfo() override { return nullptr; }
    ExperimentUID GetExpressionDataSourceID() override { return mSourceID; }
    ZData::DataParameter::DataGroup::Enum GetExpressionDataGroup() override
    {
        // Forwards to the query of the other interface so that the two cannot report different
        // data groups.
        return QueryExpressionDataGroup();
    }
    ZCalcParserLib::ResultType GetExpressionResultType() override;
    ZCalcParserLib::ExpressionValidity GetExpressionValidity() override;
    double GetExpressionValue() override;
    QChar GetUnrecognizedCharacter() override;
    QString GetUnrecognizedString() override;
    bool GetFunctionTypeHint(ZCalcParserLib::FuncType& type) override;
    // Returns the count after the change, so the first call on a new object gives 1.
    int IncrementExpressionReferenceCount() override { return ++mReferenceCount; }
    // Also returns the new count. Reaching 0 frees nothing here; acting on that is up to the
    // caller.
    int DecrementExpressionReferenceCount() override { return --mReferenceCount; }
    int GetExpressionReferenceCount() override { return mReferenceCount; }
    bool FixSmoothingSpanArgument() override { return false; }
    bool FixDerivativeOrIntegralMissingArgs(QStringList&, QStringList&) override { return false; }
    void SetOriginIndex(int index) override { mOriginIndex = index; }
    int GetOriginIndex() override { return mOriginIndex; }
    // Leads from the parser's view back to the repository's view of this same object, without a
    // cast by the caller.
    ZCalculationSupport::ICalculationExpression* GetCalculationExpression() override { return this; }

private:
    void DetermineExpressionFlags();
    // Shifts the wanted bit down to position 0 and masks it. With flags of 10 (binary 1010), bit 3
    // gives 10 >> 3 = 1, so true, and bit 2 gives 10 >> 2 = 2, whose lowest bit is 0, so false.
    // The bit must lie in 0 to 63, as a wider shift is undefined.
    bool HasInfoBit(int bit) const { return (mInfoFlags >> bit) & 1u; }

    // A plain pointer that does not keep the parent alive, so the parent has to outlive this
    // object.
    ZCalcExpression* mParent;
    int mReferenceCount = 0;
    // Stays -1 until SetOriginIndex is called.
    int mOriginIndex = -1;
    uint64_t mInfoFlags = 0;
    uint64_t mBehaviorFlags = 0;
    uint64_t mSmoothingSpan = 0;
    uint64_t mLookBack = 0;
    uint64_t mLookAhead = 0;
};
