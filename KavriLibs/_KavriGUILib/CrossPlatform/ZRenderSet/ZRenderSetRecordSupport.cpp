/*
 * Carries out the work shared by the undo records: Capture stores the axes' scale states before a
 * change and Apply puts them back, DeleteRenderers empties a list of held renderers, and
 * DescribeData picks the wording for a token. The functions keep no state between calls apart from
 * what a ScaleStates object captured.
 */
#include "ZRenderSetRecordSupport.h"

#include "IDataMeasurement.h"
#include "IRepository.h"
#include "ZDataToken.h"
#include "ZLinearAxis.h"
#include "ZRenderSet.h"
#include "ZTwoDimensionDataRender.h"

void ZRenderSetRecordSupport::ScaleStates::Capture(const ZRenderSet& renderSet)
{
    ZLinearAxis* dependent = renderSet.GetDependentAxis();
    // The flag is written on each capture, so capturing again without an axis also switches off a
    // state taken earlier.
    mHasDependent = dependent != nullptr;
    if (mHasDependent)
        mDependent = dependent->GetScaleValues().State();
    ZLinearAxis* independent = renderSet.GetIndependentAxis();
    mHasIndependent = independent != nullptr;
    if (mHasIndependent)
        mIndependent = independent->GetScaleValues().State();
}

void ZRenderSetRecordSupport::ScaleStates::Apply(const ZRenderSet& renderSet)
{
    if (ZLinearAxis* independent = renderSet.GetIndependentAxis(); independent != nullptr && mHasIndependent)
        independent->ApplyUndoRedoSettings(mIndependent);
    if (ZLinearAxis* dependent = renderSet.GetDependentAxis(); dependent != nullptr && mHasDependent)
        dependent->ApplyUndoRedoSettings(mDependent);
}

void ZRenderSetRecordSupport::DeleteRenderers(QList<ZTwoDimensionDataRender*>& renderers)
{
    while (!renderers.isEmpty())
    {
        // The renderer leaves the list before it is deleted, so the list does not hold a dangling
        // pointer at any step and ends up empty.
        ZTwoDimensionDataRender* renderer = renderers.takeFirst();
        renderer->SetOwner(nullptr);
        renderer->SetCurveFitDisplayOwner(nullptr);
        delete renderer;
    }
}

QString ZRenderSetRecordSupport::DescribeData(const QString& oneSetText, const QString& setsText,
                                              const QString& plainText, const ZDataToken& token,
                                              const QString& name, bool setByIdentifier)
{
    ZData::IRepository* repository = ZData::Repository();
    // A token that is not general, or that carries a set identifier, stands for one data set.
    if (!token.IsGeneralToken() || token.GetDataSetID() != ZData::NullSetID)
    {
        QString set;
        if (setByIdentifier)
            set = token.GetDataSetID().ToString();
        else if (repository != nullptr)
            repository->GetDataSetName(set, token);
        // Both places are filled in one pass, so a percent sign and digit inside the name are not
        // taken for the set's place.
        return oneSetText.arg(name, set);
    }
    ZData::IDataMeasurement* measurement =
        repository != nullptr ? repository->GetDataMeasurement(token.GetDataSourceID()) : nullptr;
    if (measurement != nullptr)
        return setsText.arg(name).arg(measurement->GetNumberOfDataSets(ZData::DataSetFilter::NotAutoSet));
    return plainText.arg(name);
}
