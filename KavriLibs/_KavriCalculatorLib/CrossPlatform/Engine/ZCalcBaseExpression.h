#pragma once
#include "ExperimentUID.h"
#include "ZCalcResultData.h"
#include "ZDataEnums.h"
#include "ZDataValue.h"
#include "ZExpressionDataDependencyInfo.h"
#include <QList>
#include <QVector>
#include <memory>

struct ASTNode;
class IDiagramScene;
class ZCalcEvaluator;
class ZCalcTransformHelper;
class ZDataPoint2D;

namespace ZData
{
class IDataBundlenD;
class IDataSource;
} // namespace ZData

// What every expression object holds: the tree, the repository source that publishes its result, the
// evaluator and the data columns it reads, with the evaluation entry points. The row-by-row evaluation
// runs on a calculated column's calculation thread and takes no lock.
class ZCalcBaseExpression
{
public:
    // Results of the evaluation entry points besides the evaluator's own codes.
    enum Code : int
    {
        NoEvaluator = 3,
        RowNotAvailable = 4
    };

    ZCalcBaseExpression() = default;
    virtual ~ZCalcBaseExpression();
    ZCalcBaseExpression(const ZCalcBaseExpression&) = delete;
    ZCalcBaseExpression& operator=(const ZCalcBaseExpression&) = delete;

    // Evaluation at the independent value held in xy; nothing here.
    virtual int OnEvaluate(ZDataValue& xy);
    // The tree at x; on 0, y holds the result's number (NaN for an imaginary value).
    virtual int OnEvaluate(ZDataValue x, ZDataValue& y);
    virtual int OnEvaluate(ZDataValue x, const QVector<ZData::CurveFit::Params>& parameters, ZDataValue& y);
    // One row of a data column: 0 the point holds the row's value, 1 the row has none, above 1 the work
    // order ends.
    virtual int OnEvaluate(const ExperimentUID& set, unsigned int row, ZData::IDataBundlenD* bundle,
                           bool timerMode, ZDataPoint2D& point);
    // Rows first to first + count - 1 as the row-by-row entry gives them: the points of rows answering 0
    // written to xs and ys from their start, `written` of them; answers the code above 1 that ended the
    // work at its row, else 0.
    int OnEvaluateRows(const ExperimentUID& set, unsigned int first, unsigned int count,
                       ZData::IDataBundlenD* bundle, bool timerMode, ZDataValue* xs, ZDataValue* ys,
                       unsigned int& written);
    virtual ZCalcTransformHelper* GetTransformHelper() const { return nullptr; }

    bool RequiresRecalculationFromIndex(const ExperimentUID& set, unsigned int index,
                                        unsigned int& from) const;
    bool ShowExpressionBundleDiagram(IDiagramScene* scene) const;

    bool GetExpressionDataDependency(unsigned int index, ZExpressionDataDependencyInfo& dependency) const;
    void GetExpressionDataDependencies(QList<ZExpressionDataDependencyInfo>& list) const
    {
        list = mDependencies;
    }
    // Appends the dependencies that name their data set.
    void GetExpressionDataSetDependencies(QList<ZExpressionDataDependencyInfo>& list) const;
    void IndependentDataDependencyIdentified(int index, const ExperimentUID& source, unsigned int input);
    void ClearIndependentDataDependency(int index, const ExperimentUID& source, unsigned int input);
    void DataDependencyDataSetChanged(int index, const ExperimentUID& source, const ExperimentUID& oldSet,
                                      const ExperimentUID& newSet);
    void DataDependencyInputIndicesReady(QList<ZExpressionDataDependencyInfo>& list);

    ASTNode* GetRootNode() const { return mRoot; }
    ZData::IDataSource* GetCalculationDataSource() const { return mSource; }
    const ExperimentUID& GetDataSourceID() const { return mSourceID; }
    int GetIndependentInputIndex() const { return mIndependentInput; }
    ZCalcEvaluator* GetEvaluator() const { return mEvaluator.get(); }

protected:
    void CreateEvaluator(bool usesDegrees);

    ASTNode* mRoot = nullptr;
    // Not owned: the repository keeps it.
    ZData::IDataSource* mSource = nullptr;
    ExperimentUID mSourceID;
    int mIndependentInput = -1;
    std::unique_ptr<ZCalcEvaluator> mEvaluator;
    QList<ZExpressionDataDependencyInfo> mDependencies;
};
