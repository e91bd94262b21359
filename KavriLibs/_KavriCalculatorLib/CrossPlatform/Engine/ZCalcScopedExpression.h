/*
 * Puts one calculation expression of a scope behind two interfaces at once: the calculation side
 * asks it about validity, data dependencies and values, while the parser library side asks for its
 * texts, result type and symbols. Both sides reach the same object, so they share one expression
 * pointer, one back pointer to the owning scope and one set of cached texts. The owner's side
 * places, swaps, removes and validates the expression through the non-virtual methods, and the
 * calculation side pulls values through the OnEvaluate family. The reference count and origin
 * index live in this object and not in the expression, and their accessors work without one.
 */
#pragma once
#include "ICalculationExpression.h"
#include "ICalculationExpressionAccess.h"
#include "ICalculationTransactionInfo.h"
#include "ValidationReason.h"
#include <QChar>
#include <QList>
#include <QString>

// Forward declarations are enough because these types appear below just as pointers and
// references. An inline body that looks inside one of them, or deletes the expression, would need
// the full definition; deleting through an incomplete type may skip its destructor. Keep such code
// out of this header.
struct ASTNode;
struct ExpressionResultInfo;
struct symbol;
class IDiagramScene;
class QDomElement;
class ZCalcExpression;
class ZCalcScopeContainer;
class ZCalcSymbolArray;
class ZCalcValidator;

// One slot of a scope: the scope's expression object, or none for an empty slot. It is the expression as
// the calculated sources hold it and as the application shows and edits it; it raises the expression
// events, caches the texts and reads and writes the "Expression" element.
class ZCalcScopedExpression : public ZCalculationSupport::ICalculationExpression,
                              public ZCalcParserLib::ICalculationExpressionAccess
{
public:
    // Option bits of the text requests.
    enum StringOption : unsigned int
    {
        // Each option is a separate bit, so callers combine them with OR: UseMarkupOption |
        // OmitLoneUnitsOption is 0x1 | 0x20 = 0x21. A new option needs an unused bit.
        UseMarkupOption = 0x1,
        OmitAssignmentTargetOption = 0x2,
        ShowLatestRunNameOption = 0x4,
        DirectionMarksOption = 0x8,
        UseSourceIDsOption = 0x10,
        OmitLoneUnitsOption = 0x20
    };
    // Option bits of the MathML requests.
    enum MathMLOption : unsigned int
    {
        // These start at 0x1000, above the highest text option 0x20, so both sets fit in one
        // unsigned int without overlapping: ShowValueOption | ShowLatestRunNameOption is 0x2004.
        TableRowRootOption = 0x1000,
        ShowValueOption = 0x2000,
        StandaloneDocumentOption = 0x4000
    };

    // Adopts the expression, which may be none.
    ZCalcScopedExpression(ZCalcScopeContainer* owner, ZCalcExpression* expression);
    // Destroys the expression object and with it its source, unless it was taken out or decoupled.
    ~ZCalcScopedExpression() override;
    // A copy would hold the same expression pointer, and both destructors would then destroy the
    // same object. It would also duplicate a reference count that belongs to one object.
    ZCalcScopedExpression(const ZCalcScopedExpression&) = delete;
    ZCalcScopedExpression& operator=(const ZCalcScopedExpression&) = delete;

    ZCalcScopeContainer* GetOwner() const { return mOwner; }
    // Null for an empty slot, so test it before calling the methods that need an expression. The
    // const covers the slot alone: the returned expression can still be modified through the
    // pointer.
    ZCalcExpression* GetExpression() const { return mExpression; }

    // Each of these needs an expression; the caller checks. SetExpression answers the old assignment's
    // symbol when it was valid.
    symbol* SetExpression(ZCalcExpression* expression, bool restore);
    void RemoveExpression(bool keepSource, bool flag);
    void NotifyMorphedExpression(const ExperimentUID& oldID, ZCalcParserLib::PreferredSourceBehavior behavior,
                                 bool unused);

    void DeleteExpression(bool forgetSource);
    void InvalidateExpression(symbol* sym, bool keep, bool restore, bool revalidate);
    void RestoreExpressionValidity(bool restore);
    void OnAssignedSymbolChanged();
    // True when the configuration changed.
    bool SetConfiguration(const ExpressionConfigurationInfo& config, bool restore, bool& valueChanged);
    // Takes the earlier state as an argument, so the caller has to keep a copy of the result info
    // from before the change; GetResultInfo hands out a pointer, not a snapshot.
    void HandleResultInfoChange(const ExpressionResultInfo& old);
    // asData: the calculated column or model range evaluates again; otherwise the single value, which is
    // announced even when it stays the same. Always false.
    bool ReevaluateExpression(bool asData);
    // Not interchangeable with the one-argument override further down: this form answers the
    // validity code, that one a bool. Dropping applyStates from a call still compiles but selects
    // the other method and changes the meaning of the result.
    ZCalcParserLib::ExpressionValidity
    RevalidateExpression(ZCalculationSupport::ValidationReason::Enum reason, bool applyStates);
    bool ValidateExpression(ZCalcValidator& validator, ZCalcSymbolArray* undefined, bool prepare);
    // Differs from the overload above by the extra readSymbols array, placed before prepare.
    bool ValidateExpression(ZCalcValidator& validator, ZCalcSymbolArray* undefined,
                            ZCalcSymbolArray* readSymbols, bool prepare);
    bool PrepareOpenedExpression(ZCalcValidator* validator, bool prepare);
    // Only an error code (2 to 46) is taken.
    bool UseLoadedValidity(ZCalcParserLib::ExpressionValidity validity);
    bool UseLoadedValidity(ZCalcParserLib::ExpressionValidity validity, QChar character);

    const ExpressionConfigurationInfo* GetConfigInfo() const;
    const ExpressionResultInfo* GetResultInfo() const;
    ExperimentUID GetDataSourceID() const;
    ASTNode* GetRootNode() const;
    ZCalcSymbolArray* GetDependencies() const;
    symbol* GetAssignedSymbol(bool includeFailed) const;
    void GetExpressionDependencies(ZCalcSymbolArray& symbols) const;
    bool OwnsValidNode() const;
    bool OwnsUnassignedDependencies() const;
    bool OwnsFailedAssignment(const symbol* sym) const;
    bool EnumerateSymbols(QList<symbol*>& symbols) const;

    bool GetExpressionName(QString& out, bool quote);
    // The text comes back through out and the int is a separate result. The overrides of the same
    // name further down return the QString itself, so the argument list decides which one a call
    // reaches.
    int GetExpressionString(QString& out, unsigned int options);
    int GenerateInfixString(QString& out, unsigned int options);
    int GenerateMMLString(QString& out, unsigned int options, const QString* extra);
    void ClearStrings();
    bool ShowExpressionDiagram(IDiagramScene* scene) const;
    bool ShowExpressionDataDiagram(IDiagramScene* scene) const;

    // A new symbol of the owner named after the given one with the first free number from 2 on.
    symbol* NewArgumentSymbol(symbol* sym);

    // The attributes and tree of the "Expression" element, through the owner's persistence state.
    bool Save(QDomElement& element);
    // Only into a slot without expression object; false otherwise.
    bool Open(QDomElement& element);

    // ZCalculationSupport::ICalculationExpression
    bool IsExpressionValid(bool strict) override;
    bool IsExpressionReferenceOnly() override;
    bool IsImmediateCalculation(bool& valid, ZDataValue& value) override;
    bool IsModelRange(bool& continuous, bool& second) override;
    bool IsModel(bool& first, bool& second) override;
    bool IsClassifiedAsAnEquation() override;
    bool PrefersToBeVisible() override;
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
    bool GetNumberFormatterHint(ZNumberFormatter& formatter) override;
    ExperimentUID QueryExpressionDataSourceID() override;
    ZData::DataParameter::DataGroup::Enum QueryExpressionDataGroup() override;
    void GetExpressionDataDependencies(QList<ZExpressionDataDependencyInfo>& dependencies) override;
    void IndependentDataDependencyIdentified(int index, const ExperimentUID& source,
                                             unsigned int input) override;
    void ClearIndependentDataDependency(int index, const ExperimentUID& source, unsigned int input) override;
    void DataDependencyDataSetChanged(int index, const ExperimentUID& source, const ExperimentUID& oldSet,
                                      const ExperimentUID& newSet) override;
    void DataDependencyInputIndicesReady(QList<ZExpressionDataDependencyInfo>& dependencies) override;
    bool SuspendDependentExpressionEvaluation(const ExperimentUID& source, bool suspend) override;
    void OnDataDependencyBaseUnitChanged(unsigned int index, const ExperimentUID& source,
                                         ZData::UnitType::Enum oldUnit, ZData::UnitType::Enum unit,
                                         ZData::UnitType::Enum newUnit) override;
    bool RevalidateExpression(ZCalculationSupport::ValidationReason::Enum reason) override;
    // The evaluation entry points differ in their input: a row of a data set, a block of rows, an
    // x with curve fit parameters, or an x alone. Each delivers its values through reference or
    // pointer arguments and keeps the int return apart from them.
    int OnEvaluate(const ExperimentUID& set, unsigned int row, ZData::IDataBundlenD* bundle, bool timerMode,
                   ZDataPoint2D& result) override;
    // The buffers xs and ys are raw pointers without a length; the sizes exchanged are count going
    // in and written coming out. Read the results by written, not by count.
    int OnEvaluateRows(const ExperimentUID& set, unsigned int first, unsigned int count,
                       ZData::IDataBundlenD* bundle, bool timerMode, ZDataValue* xs, ZDataValue* ys,
                       unsigned int& written) override;
    int OnEvaluate(ZDataValue x, const QVector<ZData::CurveFit::Params>& parameters,
                   ZDataValue& result) override;
    int OnEvaluate(ZDataValue x, ZDataValue& result) override;

    // ZCalcParserLib::ICalculationExpressionAccess
    int GetExpressionIndex(ZCalcParserLib::ScopeType& type) override;
    QString GetExpressionName(bool quote) override;
    QString GetExpressionString(bool a, bool b, bool c, bool d) override;
    QString GetExpressionMMLString(bool a, bool b, bool c) override;
    QString GetExpressionString(unsigned int options) override;
    QString GetExpressionMMLString(unsigned int options) override;
    symbol* GetExpressionAssignmentSymbol() override;
    const ExpressionConfigurationInfo* GetExpressionConfigInfo() override;
    ExperimentUID GetExpressionDataSourceID() override;
    ZData::DataParameter::DataGroup::Enum GetExpressionDataGroup() override;
    ZCalcParserLib::ResultType GetExpressionResultType() override;
    ZCalcParserLib::ExpressionValidity GetExpressionValidity() override;
    double GetExpressionValue() override;
    QChar GetUnrecognizedCharacter() override;
    QString GetUnrecognizedString() override;
    bool GetFunctionTypeHint(ZCalcParserLib::FuncType& type) override;
    // Returns the new count, so the first call on a fresh object answers 1.
    int IncrementExpressionReferenceCount() override { return ++mReferenceCount; }
    // Also returns the new count. Reaching 0 releases nothing here, so whoever drops the last
    // reference has to act on the returned value. There is no lower limit: an unmatched call on a
    // fresh object gives -1.
    int DecrementExpressionReferenceCount() override { return --mReferenceCount; }
    int GetExpressionReferenceCount() override { return mReferenceCount; }
    bool FixSmoothingSpanArgument() override;
    bool FixDerivativeOrIntegralMissingArgs(QStringList& sourceNames, QStringList& newNames) override;
    void SetOriginIndex(int index) override { mOriginIndex = index; }
    int GetOriginIndex() override { return mOriginIndex; }
    // The conversion to the base class matters: with two base classes, the two interface pointers
    // to this object can hold different addresses. Code that has the access interface should come
    // through here and not cast the pointer by force.
    ZCalculationSupport::ICalculationExpression* GetCalculationExpression() override { return this; }

private:
    bool HasInfoBit(int bit) const;
    // Being const, it writes to out and leaves the cached texts alone; storing a result in them is
    // up to the non-const callers.
    int GenerateText(QString& out, unsigned int options, bool directionMarks) const;
    void RaiseExpressionChanged(int reason, bool recalculationNeeded, bool restoreDataSets);
    void AddSelfToDirtyList();

    // A plain back pointer that does not keep the scope alive, so the scope must exist for as long
    // as this object uses it.
    ZCalcScopeContainer* mOwner;
    ZCalcExpression* mExpression;
    // Plain and markup text are held apart because the same expression reads differently in each
    // form. Code that changes what the texts are built from must also drop them, or requests
    // served from here would show the old expression.
    QString mPlainText;
    QString mMarkupText;
    QString mMathML;
    int mReferenceCount = 0;
    // Returned by GetOriginIndex until SetOriginIndex is called. Any int is accepted there without
    // a range check.
    int mOriginIndex = -1000000;
};
