#pragma once
#include "ExpressionConfigurationInfo.h"
#include "ExpressionResultInfo.h"
#include "ZCalcBaseExpression.h"
#include "ZCalcNodeArray.h"
#include "ZCalcParserLib.h"
#include "ZDataParameter.h"
#include <QString>
#include <memory>
#include <vector>

struct symbol;
class ZCalcInternalExpression;
class ZCalcSymbolArray;
class ZCalcValidator;

namespace ZCalculationSupport
{
class ICalculationExpression;
}

// One parsed expression with everything derived from its tree: the validator's outcome, the data columns
// it reads, the transforms of its data functions, the hidden columns of the data functions that need one,
// and the repository source that publishes its result. It owns its tree.
class ZCalcExpression : public ZCalcBaseExpression
{
public:
    ZCalcExpression();
    // The tree is adopted; no tree gives validity 4.
    ZCalcExpression(const ExpressionConfigurationInfo& config, ASTNode* root,
                    ZCalcParserLib::ExpressionValidity validity);
    ZCalcExpression(const ExpressionConfigurationInfo& config, ASTNode* root,
                    const ExpressionResultInfo& info);
    // Bound to the repository's existing source of that identifier, with an evaluator.
    ZCalcExpression(const ExpressionConfigurationInfo& config, ASTNode* root,
                    const ExpressionResultInfo& info, const ExperimentUID& source);
    // Removes its source from the repository for good, unless it was decoupled.
    ~ZCalcExpression() override;

    void CreateEvaluator();
    // The new root holds the old one below it and takes over its ownership.
    void WrapRootNode(ASTNode* root) { mRoot = root; }
    // The symbol of a root assignment or bad assignment.
    symbol* GetAssignmentSymbol() const;
    void SetExpressionFlags(uint64_t info, uint64_t behaviour);
    ZCalcParserLib::ResultType GetExpressionType(bool derive) const;
    ZData::DataParameter::DataGroup::Enum DetermineDataGroup() const;
    bool IsAnImmediateCalculation(bool& valid) const;
    bool IsAModelRange() const;
    bool UsesDataSource() const;
    bool ShouldCreateDataSource() const { return mRoot != nullptr; }
    bool OwnsDependencies() const;
    void RetrieveDependencies(ZCalcSymbolArray& symbols) const;
    // True when the configuration changed.
    bool SetConfiguration(const ExpressionConfigurationInfo& config, bool notify, bool& recalc,
                          bool& valueChanged);

    bool ValidateExpression(ZCalcValidator& validator, ZCalcSymbolArray* undefined, bool prepare);
    // True when the expression was prepared and its single-value evaluation succeeded.
    bool ValidateExpression(ZCalcValidator& validator, ZCalcSymbolArray* undefined,
                            ZCalcSymbolArray* readSymbols, bool prepare);
    // The nodes whose reading the reference analysis decides.
    void PrepareExpression(ZCalcNodeArray& nodes);
    // Marks the data reads with their dependency indexes again; false when one has no dependency.
    bool RestoreExpressionEvaluationState();
    void InvalidateExpression(symbol* sym, bool keep);
    // Validates and analyses the tree again after the symbols it reads changed.
    void RefreshExpression(ZCalculationSupport::ICalculationExpression* owner);
    // True when a dependencies array was made.
    bool DetermineDependencies();
    // True when a calculation source is bound afterwards.
    bool PrepareOpenedExpression(ZCalcValidator* validator, bool prepare,
                                 ZCalculationSupport::ICalculationExpression* owner);
    void DeleteExpression(bool forgetSource);
    // The tree as a single value; an assignment's symbol takes it.
    int OnEvaluate();
    // The tree at the independent value in xy, whose number it replaces.
    int OnEvaluate(ZDataValue& xy) override;
    using ZCalcBaseExpression::OnEvaluate;
    ZCalcTransformHelper* GetTransformHelper() const override;
    // The index of the new internal expression; -1 when none was made.
    int CreateInternalExpression(ASTNode* parentRoot, ASTNode* call, const ZCalcNodeArray& inputs);
    bool UpdateDataDependency(unsigned int index, const ZExpressionDataDependencyInfo& dependency);

    // The repository side.
    QString GetCalcName() const;
    // False when no source was made, or when it was committed at once.
    bool CreateCalcDataSource(bool commit);
    bool CommitCalcDataSource();
    void AdoptCalcDataSource(const ExperimentUID& id, bool recover);
    void HandleResultInfoChange(const ExpressionResultInfo& old);
    void SetCalculationMeasurementExpression(ZCalculationSupport::ICalculationExpression* expression);
    // Forgets the source; the repository keeps it.
    void DecoupleDataSource();
    void RemoveDataSource(bool permanently);
    bool PrepareForMorphing(const ExperimentUID& from);
    void NotifyDataSourceNameChanged();
    // behavior: the edit's preferred source behaviour; an edit keeps the old source for undo, a permanent
    // removal or a reversal ends it.
    void NotifyMorphedDataSource(const ExperimentUID& from, int behavior, bool deleteOld, bool keepName);
    void DeleteMorphedDataSource(const ExperimentUID& id, int behavior);

    const ExpressionResultInfo& GetResultInfo() const { return mResultInfo; }
    ExpressionResultInfo& GetResultInfo() { return mResultInfo; }
    const ExpressionConfigurationInfo& GetConfigInfo() const { return mConfig; }
    ZCalcSymbolArray* GetDependencies() const { return mSymbolDependencies.get(); }
    const ZCalcNodeArray& GetMeasurementNodes() const { return mMeasurementNodes; }
    int GetTransformCount() const { return mTransformCount; }
    ASTNode* GetSingleTransformNode() const { return mSingleTransformNode; }
    int GetInternalExpressionCount() const { return int(mInternals.size()); }
    ZCalcInternalExpression* GetInternalExpression(int index) const;
    // Stops the calculation threads of this expression's column and of its hidden columns, which read
    // this tree; their worker threads have ended on return.
    void AbortEvaluation();

private:
    void DestroyRootNode();
    void DestroyInternalExpressions();
    bool RecAnalyzeReferenceNodes(bool top, const ZCalcNodeArray& in, ZCalcNodeArray& out);
    bool RecAnalyzeAlignedTransformNode(ASTNode* call);
    bool RedetermineBehaviorWithTransforms();
    // Reference analysis at the top, the dependency list from it and the behaviour with the hidden columns.
    void AnalyzeDataReads(ZCalcNodeArray& nodes);

    std::unique_ptr<ZCalcSymbolArray> mSymbolDependencies;
    ExpressionResultInfo mResultInfo;
    ExpressionConfigurationInfo mConfig;
    ZCalcNodeArray mMeasurementNodes;
    int mTransformCount = 0;
    ASTNode* mSingleTransformNode = nullptr;
    std::vector<std::unique_ptr<ZCalcInternalExpression>> mInternals;
};
