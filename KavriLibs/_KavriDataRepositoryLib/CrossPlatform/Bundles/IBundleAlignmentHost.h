#pragma once
#include "ZDataEnums.h"
#include <QList>

class ZDataInput;
class ZDataValue;

namespace ZData
{
class ZBundleDataChangedEventArgs;
}

// What the alignment of a bundle reads from and reports to the bundle that holds it.
class IBundleAlignmentHost
{
public:
    virtual const QList<ZDataInput*>& GetAlignmentInputs() const = 0;
    // The extra input on the bundle's time proxy; null when there is none.
    virtual ZDataInput* GetTimeAlignmentInput() const = 0;
    virtual ZData::FrameMode::Enum GetAlignmentFrameMode() const = 0;
    virtual bool IsReadingDuringReplay() const = 0;
    // In a batch add, removing its inputs, or losing all its data sources.
    virtual bool IsAlignmentSuspended() const = 0;
    virtual bool IsAlignmentInformationOnly() const = 0;
    // The recording mode the bundle holds is not None.
    virtual bool HoldsRecordingMode() const = 0;
    virtual bool IsRepositorySwitchingReplayMode() const = 0;
    virtual void ReportBundleDataChanged(ZData::ZBundleDataChangedEventArgs& args) = 0;
    virtual void ReportAlignmentReset(double aligningInterval) = 0;
    // The input's value at t between its samples; a ZData::DataError code, 0 on success.
    virtual unsigned int InterpolateForAlignment(ZDataValue& result, ZDataInput* input,
                                                 const ZDataValue& t) = 0;
    virtual void CancelInterpolationForInput(ZDataInput* input) = 0;
    virtual void RemovePreviewAdapterForInput(ZDataInput* input) = 0;
    virtual bool AllInputsHaveNoPreviewAdapters() const = 0;
    virtual void RemoveTimeAlignmentPreviewAdapter() = 0;
    virtual void RemoveAllPreviewAdapters() = 0;
    // Before an index pass: in manual sampling, hands the preview adapters the recorded row count.
    virtual void PrepareManualSamplingPreview() = 0;

protected:
    ~IBundleAlignmentHost() = default;
};
