#pragma once
#include "ExperimentUID.h"
#include "IBundleDetail.h"
#include "IDataBundle.h"
#include <QList>

namespace ZData
{
class IDataBundleOwner;
}

// The base of the aligned views over several columns: its identity, its owner link, the input sources
// it reads, and the flags the repository sets while releasing bundles and tearing the store down.
class ZDataBundle : public IBundleDetail
{
public:
    explicit ZDataBundle(ZData::IDataBundleOwner* owner,
                         ZData::BundleType::Enum type = ZData::BundleType::OneD);
    ~ZDataBundle() override;

    ZDataBundle(const ZDataBundle&) = delete;
    ZDataBundle& operator=(const ZDataBundle&) = delete;

    ZData::IDataBundleOwner* GetOwner() const { return mOwner; }

    // The owner let go; the bundle waits for deletion.
    virtual void BundleHasBeenReleased();
    bool HasBeenReleased() const { return mReleased; }

    void AddInputSource(const ExperimentUID& sourceID) { mInputSources.append(sourceID); }
    QList<ExperimentUID> GetInputSources() const { return mInputSources; }
    // Every input reading the old source reads the new one.
    virtual void ReplaceDataSource(const ExperimentUID& oldID, const ExperimentUID& newID, bool);

    // Set on every live bundle before the store removes all sources; such a bundle ignores their deletion.
    void SetTornDown(bool tornDown) { mTornDown = tornDown; }
    bool IsTornDown() const { return mTornDown; }

    // --- IBundleDetail ---
    ExperimentUID GetBundleID() const override { return mBundleID; }
    unsigned int GetNumberOfInputs() const override { return 0; }
    ZDataInput* GetInput(unsigned int) const override { return nullptr; }
    double GetCurrentAligningInterval() const override { return 0.0; }
    double GetAligningSampleRate() const override { return 0.0; }
    ZData::BundleType::Enum GetBundleType() const override { return mBundleType; }
    void SetFrameMode(ZData::FrameMode::Enum mode) override { mFrameMode = mode; }
    ZData::FrameMode::Enum GetBurstMode() const override { return mFrameMode; }
    // Null for a bare base; each kind answers its public interface.
    ZData::IDataBundle* GetDataBundle() override { return nullptr; }

private:
    ExperimentUID mBundleID;
    ZData::BundleType::Enum mBundleType;
    ZData::FrameMode::Enum mFrameMode = ZData::FrameMode::Off;
    ZData::IDataBundleOwner* mOwner;
    QList<ExperimentUID> mInputSources;
    bool mReleased = false;
    bool mTornDown = false;
};
