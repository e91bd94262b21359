#include "ZAlignmentResetEventArgs.h"
#include "ZDataBundle.h"
#include "ZDataInput.h"
#include "ZDataRepository.h"
#include "ZInterpolationHelper.h"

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
    ZDataRepository* store = ZDataRepository::Instance();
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
    RemoveTimeAlignmentPreviewAdapter();
    mAligner.PrepareTimeAlignedInputs();
}
