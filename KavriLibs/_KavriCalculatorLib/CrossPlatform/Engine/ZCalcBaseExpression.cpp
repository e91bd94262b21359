/*
 * Connects a parsed expression to its evaluator and keeps the list of data it depends on. The
 * OnEvaluate overloads hand mRoot to mEvaluator for a plain x, for curve parameters or for a row
 * of a bundle, and report NoEvaluator until CreateEvaluator has run. The bundle entries also pass
 * mDependencies and mIndependentInput, which the dependency callbacks at the end must have brought
 * up to date. Output is written only when the code is HasValue, except that OnEvaluateRows may
 * have delivered some rows before it stops.
 */
#include "ZCalcBaseExpression.h"
#include "IDataBundlenD.h"
#include "ZCalcEvaluationData.h"
#include "ZCalcEvaluator.h"
#include "ZCalcExpressionHelper.h"
#include "ZCalcTransformHelper.h"
#include "ZDataIdentifiers.h"
#include "ZDataPoint2D.h"
#include <algorithm>

ZCalcBaseExpression::~ZCalcBaseExpression() = default;

void ZCalcBaseExpression::CreateEvaluator(bool usesDegrees)
{
    // An existing evaluator is kept, so usesDegrees counts only in the call that creates it.
    if (!mEvaluator)
        mEvaluator = std::make_unique<ZCalcEvaluator>(usesDegrees);
}

int ZCalcBaseExpression::OnEvaluate(ZDataValue&)
{
    return ZCalcResultData::HasValue;
}

int ZCalcBaseExpression::OnEvaluate(ZDataValue x, ZDataValue& y)
{
    if (!mEvaluator)
        return NoEvaluator;
    const ZCalcResultData result = mEvaluator->Evaluate(mRoot, x);
    // On another code y keeps what the caller had in it, so the code has to be checked first.
    if (result.code == ZCalcResultData::HasValue)
        y = ZDataValue(result.y.GetRealOrNaN());
    return result.code;
}

int ZCalcBaseExpression::OnEvaluate(ZDataValue x, const QVector<ZData::CurveFit::Params>& parameters,
                                    ZDataValue& y)
{
    if (!mEvaluator)
        return NoEvaluator;
    const ZCalcResultData result = mEvaluator->Evaluate(mRoot, x, parameters);
    if (result.code == ZCalcResultData::HasValue)
        y = ZDataValue(result.y.GetRealOrNaN());
    return result.code;
}

int ZCalcBaseExpression::OnEvaluate(const ExperimentUID& set, unsigned int row, ZData::IDataBundlenD* bundle,
                                    bool timerMode, ZDataPoint2D& point)
{
    if (!mEvaluator)
        return NoEvaluator;
    // Only aligned rows can be evaluated, so the last valid row is the aligned size less 1.
    if (!bundle || row >= bundle->GetAlignedDataSize())
        return RowNotAvailable;
    // In timer mode no input column is named as the source of x.
    const unsigned int independent = timerMode ? ZCalcEvaluationData::NoInput : unsigned(mIndependentInput);
    const ZCalcResultData result = mEvaluator->Evaluate(mRoot, set, row, independent, &mDependencies, bundle);
    if (result.code == ZCalcResultData::HasValue)
    {
        point.x = result.x;
        point.y = result.y;
    }
    return result.code;
}

// Evaluates count rows from first on, block by block. done counts the rows worked through and
// written the results delivered, and the two are kept apart because a row may yield no value. The
// arrays are passed unadvanced to each block, with written carried along. Whatever was written
// before an early return stays valid for the caller.
int ZCalcBaseExpression::OnEvaluateRows(const ExperimentUID& set, unsigned int first, unsigned int count,
                                        ZData::IDataBundlenD* bundle, bool timerMode, ZDataValue* xs,
                                        ZDataValue* ys, unsigned int& written)
{
    written = 0;
    if (!mEvaluator)
        return count ? int(NoEvaluator) : int(ZCalcResultData::HasValue);
    const unsigned int independent = timerMode ? ZCalcEvaluationData::NoInput : unsigned(mIndependentInput);
    unsigned int done = 0;
    while (done < count)
    {
        // Rows past the aligned ones end the work, as at the row-by-row entry; the bundle may align more
        // meanwhile, so its size is asked again for every block.
        const unsigned int row = first + done;
        const unsigned int aligned = bundle ? bundle->GetAlignedDataSize() : 0;
        if (row >= aligned)
            return RowNotAvailable;
        // The block is cut to the rows still wanted, the rows aligned and the block limit. With
        // first 10, count 100 and 50 aligned rows, rows 10 to 49 are evaluated, and then row 50
        // ends the work with RowNotAvailable unless more rows were aligned meanwhile.
        const unsigned int chunk = std::min({count - done, aligned - row, ZCalcRowProgram::kBlockRows});
        int code = ZCalcResultData::HasValue;
        done += mEvaluator->EvaluateRowsInto(mRoot, set, row, chunk, independent, &mDependencies, bundle, xs,
                                             ys, written, code);
        // Codes up to 1 do not stop the loop; a higher one is returned at once, after done and
        // written have been updated.
        if (code > 1)
            return code;
    }
    return ZCalcResultData::HasValue;
}

bool ZCalcBaseExpression::RequiresRecalculationFromIndex(const ExperimentUID& set, unsigned int index,
                                                         unsigned int& from) const
{
    // Without a transform helper there is no accumulated state to rebuild, so the answer is false
    // and from stays untouched.
    ZCalcTransformHelper* holder = GetTransformHelper();
    return holder && holder->TransformRequiresRecalculationFromIndex(set, index, from);
}

bool ZCalcBaseExpression::ShowExpressionBundleDiagram(IDiagramScene* scene) const
{
    ZCalcExpressionHelper::ShowBundleDiagram(scene, mSourceID);
    return true;
}

bool ZCalcBaseExpression::GetExpressionDataDependency(unsigned int index,
                                                      ZExpressionDataDependencyInfo& dependency) const
{
    if (index >= unsigned(mDependencies.size()))
        return false;
    dependency = mDependencies.at(int(index));
    return true;
}

void ZCalcBaseExpression::GetExpressionDataSetDependencies(QList<ZExpressionDataDependencyInfo>& list) const
{
    // Dependencies not yet tied to a data set are left out. The list is appended to, not cleared.
    for (const ZExpressionDataDependencyInfo& dependency : mDependencies)
        if (dependency.DataSetID != ZData::NullSetID)
            list.append(dependency);
}

// Records the input that supplies x. An index below the size means the dependency is already
// listed, so nothing is appended; a new entry begins with the null set, and
// DataDependencyDataSetChanged can give it a real one later.
void ZCalcBaseExpression::IndependentDataDependencyIdentified(int index, const ExperimentUID& source,
                                                              unsigned int input)
{
    mIndependentInput = int(input);
    if (index >= mDependencies.size())
        mDependencies.append(
            ZExpressionDataDependencyInfo(source, ZData::UnitType::None, ZData::NullSetID, int(input), 1));
}

void ZCalcBaseExpression::ClearIndependentDataDependency(int index, const ExperimentUID& source,
                                                         unsigned int input)
{
    // Index, input and source must all match, so that an outdated notice cannot remove another
    // dependency. Removing an entry moves the later ones down by one index.
    if (index < 0 || index >= mDependencies.size() || mIndependentInput != int(input) ||
        mDependencies.at(index).DataSourceID != source)
        return;
    mIndependentInput = -1;
    mDependencies.removeAt(index);
}

void ZCalcBaseExpression::DataDependencyDataSetChanged(int index, const ExperimentUID& source,
                                                       const ExperimentUID& oldSet,
                                                       const ExperimentUID& newSet)
{
    if (index < 0 || index >= mDependencies.size())
        return;
    ZExpressionDataDependencyInfo& dependency = mDependencies[index];
    // The old set must match too: a notice that arrives after the entry has moved on changes
    // nothing.
    if (dependency.DataSourceID == source && dependency.DataSetID == oldSet)
        dependency.DataSetID = newSet;
}

void ZCalcBaseExpression::DataDependencyInputIndicesReady(QList<ZExpressionDataDependencyInfo>& list)
{
    // Entries are paired by position, so both lists must be in the same order; the shorter one
    // sets the limit, and entries beyond it keep their input index.
    const int count = qMin(list.size(), mDependencies.size());
    for (int i = 0; i < count; ++i)
        mDependencies[i].InputIndex = list.at(i).InputIndex;
}
