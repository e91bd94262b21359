/*
 * Declares a data source whose data sets are files, not number buffers. Lookups by ID, group or
 * number work on the active sets, while deleted sets wait in a separate list until they are
 * recovered or purged. Call ConnectToMeasurement before recording, since starting and keeping do
 * nothing without a sensor; then start, optionally keep, and stop. Pointers returned to callers
 * are borrowed and end with the file set they point to.
 */
#pragma once
#include "IVideoDataSource.h"
#include "ZDataSourceFamily.h"
#include "ZFileSet.h"
#include "ZFixedUnitColumn.h"
#include <QMap>
#include <map>
#include <memory>
#include <vector>

// The column of a video camera (data-source type 200). Its data sets are file sets, one video file per
// run: bound to a video measurement, it has the camera record each run into the run's file set and keeps
// the camera's synchronisation offset with it. Deleted file sets are kept for recovery.
class ZVideoDataSource : public ZFixedUnitColumn<ZDataSourceFamily<ZDataSource, ZData::IVideoDataSource>>
{
    typedef ZFixedUnitColumn<ZDataSourceFamily<ZDataSource, ZData::IVideoDataSource>> Family;

public:
    // One ID per group and number, so sets that share both collapse into a single entry.
    typedef QMap<ZData::DataParameter::DataGroup::Enum, QMap<unsigned int, ExperimentUID>> GroupedIDMap;

    ZVideoDataSource(ZData::IDataStore* store, const ExperimentUID& id);
    ~ZVideoDataSource() override;

    // --- Binding and runs ---
    bool ConnectToMeasurement(Vorlan::IVideoMeasurement* measurement);
    // The copied names and units stay, and a recording in progress is not ended. A later
    // StopRecordingData still lets go of the set but can no longer reach the sensor.
    void DisconnectFromMeasurement() { mMeasurement = nullptr; }
    virtual void StartRecordingData(const ExperimentUID& setID, ZData::DataParameter::DataGroup::Enum group,
                                    unsigned int number, ZData::RecordingMode::Enum mode);
    virtual void StartKeepingData(double keepFrom, bool flag, ZData::RecordingMode::Enum mode);
    virtual void StopRecordingData();
    void StartDataReplay(const ExperimentUID& id);
    void StopDataReplay() { mReplayedFileSet = nullptr; }
    // Null when nothing is replayed or the replayed set has been deleted.
    ZFileSet* GetReplayedFileSet() const { return mReplayedFileSet; }
    ZFileSet* GetRecordingFileSet() const { return mRecordingFileSet; }

    // --- File sets ---
    void CreateFileSet(ExperimentUID& id, unsigned int number) override;
    void DeleteFileSet(const ExperimentUID& id, bool keep) override;
    void RecoverFileSet(const ExperimentUID& id) override;
    // Outside callers cannot rename a file; StartRecordingData sets the name on the file set
    // directly.
    bool SetFileName(const ExperimentUID&, const QString&) override { return false; }
    bool GetFileName(const ExperimentUID& id, QString& name) const override;
    void SetMeasurementName(const QString& name) override;
    ZData::IDataInfo* GetDataInfo(const ExperimentUID& id) const override { return FindFileSet(id); }
    ZData::IDataInfo* GetDataInfo(ZData::DataParameter::DataGroup::Enum group,
                                  unsigned int number) const override;
    ZData::IDataInfo* GetFileSet(const ExperimentUID& id) const override { return FindFileSet(id); }
    // Unlike the const overload, this one returns the concrete type and answers null for NullSetID
    // without a lookup. A non-const object picks this overload.
    ZFileSet* GetFileSet(const ExperimentUID& id);
    void GetDataInfoList(QList<ZData::IDataInfo*>& list) const override;
    // Counts active sets, including those that GetFileSetIDList leaves out because another has the
    // same group and number.
    int GetNumberOfFileSets() const override { return static_cast<int>(mFileSets.size()); }
    Vorlan::IVideoSensor* GetVideoSensor() const override;
    Vorlan::IVideoMeasurement* GetVideoMeasurement() const override { return mMeasurement; }
    ExperimentUID GetLastFileSetID() const;
    void GetFileSetIDList(QList<ExperimentUID>& list, ZData::DataSetFilter::Enum filter) const;
    void GetGroupedOrderedFileSetIDList(GroupedIDMap& map, ZData::DataSetFilter::Enum filter) const;
    int GetNumberOfDeletedFileSets() const { return static_cast<int>(mDeletedFileSets.size()); }

    // The add and remove paths call these virtual methods, so a derived class can step in before
    // the event. An override must call the matching Raise method if listeners are still to be
    // told.
    virtual void NotifyFileSetAdded(ZData::ZDataSetAddedEventArgs& args) { RaiseFileSetAddedEvent(args); }
    virtual void NotifyFileSetRemoved(ZData::ZDataSetDeletedEventArgs& args)
    {
        RaiseFileSetRemovedEvent(args);
    }
    void RaiseFileSetAddedEvent(ZData::ZDataSetAddedEventArgs& args);
    void RaiseFileSetRemovedEvent(ZData::ZDataSetDeletedEventArgs& args);
    void RaiseFileSetRecoveredEvent(ZData::ZDataSetUndeletedEventArgs& args);

    // --- Fixed answers ---
    ZData::DataSourceType::Enum GetDataSourceType() const override
    {
        return ZData::DataSourceType::VideoDataSource;
    }
    int GetDataSourceCategory() const override { return 2; }
    ZData::DataType::Enum GetDataType() const override { return ZData::DataType::Video; }
    ZData::DataParameter::DataGroup::Enum GetDataGroup() const override
    {
        return ZData::DataParameter::DataGroup::Run;
    }
    // Ignored, since the column holds no numbers to format; the getter builds a fresh formatter on
    // each call.
    void SetNumberFormatter(ZNumberFormatter&) override {}
    ZNumberFormatter GetNumberFormatter() const override { return ZNumberFormatter(0.0); }
    bool HasDataSets() const override { return true; }
    bool IsLiveDataSource() const override { return true; }
    bool DataSetsTrackRuns() const override { return true; }
    bool IsCalculationDerived() const override { return false; }
    double GetResolution() const override { return 0.0; }
    void ResetDefaults() override {}

    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

private:
    // Accepts LatestDataSet and returns null when nothing matches.
    ZFileSet* FindFileSet(const ExperimentUID& id) const;
    // False (the set discarded, its file left to the set that owns it) when the ID is already active.
    bool AddFileSetToList(std::unique_ptr<ZFileSet> fileSet);
    // Expects a real ID: LatestDataSet must be resolved by the caller, as DeleteFileSet does.
    void DeleteFileSetFromList(const ExperimentUID& id, bool keep);
    void RecoverDeletedFileSet(const ExperimentUID& id);
    std::unique_ptr<ZFileSet> TakeDeletedFileSet(const ExperimentUID& id);
    void ClearFileSetList();
    bool IsListed(const ZFileSet* fileSet) const;
    Vorlan::IVideoSensor* SensorOfMeasurement() const;

    // Owns the active sets. The key must equal the set's own ID, because IsListed looks a set up
    // by it.
    std::map<ExperimentUID, std::unique_ptr<ZFileSet>> mFileSets;
    // The most recent on top (back).
    std::vector<std::unique_ptr<ZFileSet>> mDeletedFileSets;
    // Borrowed from mFileSets or mUnlistedRecording, so it must be cleared or replaced whenever
    // that owner drops the set.
    ZFileSet* mRecordingFileSet = nullptr;
    // Owns the recording file set while it is not listed (a pre-start recording).
    std::unique_ptr<ZFileSet> mUnlistedRecording;
    // Borrowed from mFileSets; moving the set to the deleted list clears it too.
    ZFileSet* mReplayedFileSet = nullptr;
    // Not owned and not deleted here, so it has to be disconnected before the measurement goes
    // away.
    Vorlan::IVideoMeasurement* mMeasurement = nullptr;
};
