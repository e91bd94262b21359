#pragma once
#include "ExperimentUID.h"
#include "IDataBundle.h"
#include "ZDataEnums.h"
#include "ZEvent.h"

class ZAlignmentResetEventArgs;
class ZDataInput;

// The detail view of a bundle, for frame control and the repository.
class IBundleDetail
{
public:
    ZEvent<IBundleDetail&, ZAlignmentResetEventArgs&> BundleAlignmentReset;
    ZEvent<IBundleDetail&> BundleDeleted;

    virtual ~IBundleDetail() = default;

    virtual ExperimentUID GetBundleID() const = 0;
    virtual unsigned int GetNumberOfInputs() const = 0;
    // Null for an index at or beyond the input count.
    virtual ZDataInput* GetInput(unsigned int input) const = 0;
    virtual double GetCurrentAligningInterval() const = 0;
    virtual double GetAligningSampleRate() const = 0;
    virtual ZData::BundleType::Enum GetBundleType() const = 0;
    virtual void SetFrameMode(ZData::FrameMode::Enum mode) = 0;
    virtual ZData::FrameMode::Enum GetBurstMode() const = 0;
    virtual ZData::IDataBundle* GetDataBundle() = 0;
};
