/*
 * Answers what the aligner asks about the bundle, raises the events it reports, and handles the
 * preview adapters on the inputs. Removing all previews ends with the aligner preparing its
 * time-aligned inputs again. For manual sampling, PrepareManualSamplingPreview gives the preview
 * adapters one common count of kept rows, then SetAdapterManualSampleTargetValue fixes the value
 * shown for the target row. That second step may lift the count for a single read, and it puts
 * back the count it found.
 */
#include "IDataSource.h"
#include "IDataStore.h"
#include "ZAlignmentResetEventArgs.h"
#include "ZDataBundle.h"
#include "ZDataInput.h"
#include "ZInterpolationHelper.h"
#include "ZPreviewDataFixedStringValueAdapter.h"
#include "ZPreviewDataFixedValueAdapter.h"

#include <algorithm>

// The bundle's side of its alignment: what the aligner reads from the bundle and how it reports.

double ZDataBundle::GetCurrentAligningInterval() const
{
    // Choosing the aligning input is part of answering, as frame control expects.
    return const_cast<ZBundleAligner&>(mAligner).GetCurrentAligningInterval();
}

double ZDataBundle::GetAligningSampleRate() const
{
    return mAligner.GetAligningSampleRate();
}

bool ZDataBundle::IsRepositorySwitchingReplayMode() const
{
    // A bundle without a store counts as not switching.
    ZData::IDataStore* store = mStore;
    return store != nullptr && store->IsSwitchingReplayMode();
}

void ZDataBundle::ReportBundleDataChanged(ZData::ZBundleDataChangedEventArgs& args)
{
    RaiseBundleDataChangedEvent(args);
}

void ZDataBundle::ReportAlignmentReset(double aligningInterval)
{
    if (!BundleAlignmentReset.HasDelegates())
        return;
    ZAlignmentResetEventArgs args(aligningInterval);
    BundleAlignmentReset.Raise(*this, args);
}

unsigned int ZDataBundle::InterpolateForAlignment(ZDataValue& result, ZDataInput* input, const ZDataValue& t)
{
    return ZInterpolationHelper::CalculateInterpolatedValueForAlignment(result, input, t);
}

void ZDataBundle::RemovePreviewAdapterForInput(ZDataInput* input)
{
    RemovePreviewAdapterForInput(*input);
}

bool ZDataBundle::AllInputsHaveNoPreviewAdapters() const
{
    // An empty input list answers true. mTimeAlignmentInput is not consulted here, although
    // RemoveAllPreviewAdapters clears it as well.
    for (ZDataInput* input : mInputs)
    {
        if (input->GetPreviewAdapterType() != 0)
            return false;
    }
    return true;
}

void ZDataBundle::RemoveTimeAlignmentPreviewAdapter()
{
    if (mTimeAlignmentInput != nullptr)
        RemovePreviewAdapterForInput(*mTimeAlignmentInput);
}

void ZDataBundle::RemoveAllPreviewAdapters()
{
    for (ZDataInput* input : mInputs)
        RemovePreviewAdapterForInput(*input);
    // The time alignment input is reached through its own pointer, and the aligner prepares last,
    // once the removals are done.
    RemoveTimeAlignmentPreviewAdapter();
    mAligner.PrepareTimeAlignedInputs();
}

void ZDataBundle::PrepareManualSamplingPreview()
{
    if (mRecordingState.mode != ZData::RecordingMode::Manual || !mUsePreviewData)
        return;
    // The shortest input decides: with 5, 8 and 6 non-preview rows, kept becomes 5. With no inputs
    // it stays NoDataIndex, but then the loop below has no adapter to give it to.
    unsigned int kept = ZData::NoDataIndex;
    for (ZDataInput* input : mInputs)
        kept = std::min(kept, input->GetNonPreviewDataSize());
    // Every input shows the same number of kept rows ahead of its preview rows.
    for (ZDataInput* input : mInputs)
    {
        // The walk starts at the adapter above the input and stops at the first preview window or
        // fixed value, so at most one adapter per input is changed.
        for (ZDataAdapter* adapter = input->GetUpstreamAdapter(); adapter != nullptr;
             adapter = adapter->GetUpstreamAdapter())
        {
            const unsigned int category = adapter->GetAdapterCategory();
            if (category == ZDataAdapter::PreviewWindow || category == ZDataAdapter::PreviewFixedValue)
            {
                adapter->SetAdapterParameter1(QVariant(kept));
                break;
            }
        }
    }
    SetAdapterManualSampleTargetValue(mManualSampleTarget);
}

namespace
{
// Reads the input's own row under a fixed-value adapter by letting every row through for the read.
template <typename Adapter, typename Value>
void FixValueAtRow(Adapter& adapter, ZDataInput& input, unsigned int row)
{
    constexpr unsigned int kAllRowsKept = 0xFFFFFFFE;
    // The count in force is saved before it is overwritten and restored right after the read; only
    // then is the value fixed.
    const unsigned int kept = adapter.GetNumberOfKeptValues();
    adapter.SetNumberOfKeptValues(kAllRowsKept, true);
    Value value;
    input.GetDataAtIndex(row, value);
    adapter.SetNumberOfKeptValues(kept, true);
    adapter.SetFixedDataValue(value);
}
} // namespace

void ZDataBundle::SetAdapterManualSampleTargetValue(const ZData::ZDataAddress& target)
{
    // A target with a null data source ID, or one whose source and data set match no input,
    // changes nothing.
    if (target.GetDataToken().GetDataSourceID().isNull())
        return;
    ZDataInput* input = FindMatchingInput(
        target.GetDataToken(),
        ZData::MatchCriteria::Enum(ZData::MatchCriteria::MatchSource | ZData::MatchCriteria::MatchDataSet));
    if (input == nullptr)
        return;
    const unsigned int row = unsigned(target.GetRowIndex());
    if (auto* fixed = dynamic_cast<ZPreviewDataFixedValueAdapter*>(
            input->FindDataAdapter(ZData::DataAdapterType::PreviewFixedValue, true)))
    {
        // The value of an index source follows from the row number, counted from one: row 4 gives
        // 5.0 without reading the input. For other sources the row is read.
        ZData::IDataSource* source = input->GetDataSource();
        if (source != nullptr && source->GetDataSourceType() == ZData::DataSourceType::Index)
            fixed->SetFixedDataValue(ZDataValue(double(row) + 1.0));
        else
            FixValueAtRow<ZPreviewDataFixedValueAdapter, ZDataValue>(*fixed, *input, row);
        return;
    }
    // The text adapter is looked for only when the input has no numeric fixed-value adapter.
    if (auto* text = dynamic_cast<ZPreviewDataFixedStringValueAdapter*>(
            input->FindDataAdapter(ZData::DataAdapterType::PreviewFixedText, true)))
        FixValueAtRow<ZPreviewDataFixedStringValueAdapter, ZStringValue>(*text, *input, row);
}
