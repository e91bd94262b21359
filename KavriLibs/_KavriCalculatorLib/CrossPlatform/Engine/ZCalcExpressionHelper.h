#pragma once
#include "ExperimentUID.h"
#include "ZCalcParserLib.h"
#include "ZDataSourceType.h"
#include "ZExpressionDataDependencyInfo.h"
#include <QList>
#include <QString>
#include <cstdint>

struct ASTNode;
struct symbol;
class IDiagramScene;
class ZCalcNodeArray;
class ZNumberFormatter;

namespace ZData
{
class ICommonCalculationSource;
class IDataSource;
} // namespace ZData

namespace ZCalculationSupport
{
class ICalculationExpression;
}

// The calculator's one path to the repository's calculated sources (calculated measurements, model
// ranges, immediate calculations): creating, binding, renaming, morphing, re-evaluating and removing
// them, and the questions asked about the sources an expression reads. Keeps nothing; every operation
// takes an identifier the repository does not know as no source.
class ZCalcExpressionHelper
{
public:
    static ZData::IDataSource* GetCalculationDataSource(const ExperimentUID& id);
    // Brings a deleted source back; none when that fails.
    static ZData::IDataSource* RestoreCalculationDataSource(const ExperimentUID& id);
    static bool RecoverCalculationDataSource(const ExperimentUID& id);
    // The kind follows the flag words; the new source is not in the store until committed. None when a
    // commit asked for fails.
    static ZData::IDataSource* CreateCalculationDataSource(const QString& name, ASTNode* root, uint64_t info,
                                                           uint64_t behaviour, bool commit);
    // Hands the source to the store, which frees it when it refuses it (the null identifier then); a root
    // assignment's symbol takes its identifier.
    static ExperimentUID CommitCalculationDataSource(ZData::IDataSource* source, ASTNode* root);
    // Without compute the column is bound but computes nothing until it is reevaluated.
    static void SetCalculationMeasurementExpression(ZData::IDataSource* source,
                                                    ZCalculationSupport::ICalculationExpression* expression,
                                                    bool compute = true);
    static ZData::IDataSource* ReconnectToDataSource(const ExperimentUID& id,
                                                     ZCalculationSupport::ICalculationExpression* expression,
                                                     bool reevaluate);
    // False for the null identifier; otherwise the repository's answer.
    static bool RemoveCalculationDataSource(const ExperimentUID& id, bool permanently);
    static void ReevaluateMeasurementExpression(const ExperimentUID& id,
                                                ZCalculationSupport::ICalculationExpression*);
    static void ReevaluateModelRangeExpression(const ExperimentUID& id,
                                               ZCalculationSupport::ICalculationExpression*);
    static void AbortExpressionEvaluation(const ExperimentUID& id);
    static bool NotifyNameChanged(const ExperimentUID& id, const QString& name);
    static bool NotifyExpressionTextChanged(const ExperimentUID& id);
    static bool NotifyCalculationIsMorphing(const ExperimentUID& from, const ExperimentUID& to,
                                            const char* name, bool flag, bool keepName);
    // The new source takes over the old one's measurement type and unit.
    static bool PrepareForMorphing(const ExperimentUID& from, ZData::IDataSource* to);
    // 1: the element's identifier is right; 2: the symbol's; 0: neither.
    static int ReconcileExpressionSymbolDataSourceID(ExperimentUID id, const symbol* sym);
    static bool GetDataSourceType(const ExperimentUID& id, ZData::DataSourceType::Enum& type);
    static ZCalcParserLib::ResultType GetResultType(const ExperimentUID& id, bool assigned);
    static bool IsMeasurementType(ZData::IDataSource* source, bool& modelRange);
    static int GetNumDataSourceSets(const ExperimentUID& id, bool& tracksRuns);
    // One record per distinct column the nodes read; each node is marked with its record's index.
    static void ConstructDataDependencyListFromNodes(const ZCalcNodeArray& nodes,
                                                     QList<ZExpressionDataDependencyInfo>& list);
    static bool GetSourceNumberFormatter(const ExperimentUID& id, ZNumberFormatter& formatter);
    static bool ShowBundleDiagram(IDiagramScene* scene, const ExperimentUID& id);
    // By the source's type; none for a source of no calculation kind.
    static ZData::ICommonCalculationSource* GetCalculationInterface(ZData::IDataSource* source);
};
