#pragma once
#include "ExperimentUID.h"
#include <QList>

namespace ZData
{
class IDataBundleOwner;
}

// The base of the aligned views over several columns: its identity, its owner link, the input sources
// it reads, and the flags the repository sets while releasing bundles and tearing the store down.
class ZDataBundle
{
public:
    explicit ZDataBundle(ZData::IDataBundleOwner* owner);
    virtual ~ZDataBundle() = default;

    ZDataBundle(const ZDataBundle&) = delete;
    ZDataBundle& operator=(const ZDataBundle&) = delete;

    ExperimentUID GetBundleID() const { return mBundleID; }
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

private:
    ExperimentUID mBundleID;
    ZData::IDataBundleOwner* mOwner;
    QList<ExperimentUID> mInputSources;
    bool mReleased = false;
    bool mTornDown = false;
};
