/*
 * Declares an editable measurement built on ZDataMeasurementFamily, with the bookkeeping that lets
 * its sets be found by either of two kinds of ID. Each tracking record pairs a caller's ID with
 * the ID of a real set, and this class owns the list of records. The column also holds its data
 * type, storage type and independent-variable type, plus flags for how sets are created, deleted
 * and copied. Several queries give fixed answers, while the resolution follows the stored data
 * type.
 */
#pragma once
#include "IUserEnteredDataMeasurement.h"
#include "ZDataChangedEventArgs.h"
#include "ZDataConstants.h"
#include "ZDataMeasurementFamily.h"
#include <memory>
#include <vector>

class ZDataSet;

// A column of typed-in values (data-source type 1001). Its sets are editable; with data type 3 it
// watches every change to tell whether it holds text and how many decimals its formatter shows. With run
// following it makes a set per run, and callers may name its sets by tracking IDs that outlive a set's
// replacement.
class ZUserEnteredDataMeasurement : public ZDataMeasurementFamily<ZData::IUserEnteredDataMeasurement>
{
    typedef ZDataMeasurementFamily<ZData::IUserEnteredDataMeasurement> Family;

public:
    // One set made with tracking: callers hold the tracking ID, which may later stand for a replacement.
    struct TrackingRecord
    {
        ExperimentUID trackingID;
        // The real set that trackingID stands for at present. This half changes when the set is
        // replaced, so code that must survive a replacement keeps trackingID and looks this one up
        // again.
        ExperimentUID dataSetID;
        QString name;
        // Starts false, so a new record counts as not deleted until something marks it.
        bool deleted = false;
    };

    explicit ZUserEnteredDataMeasurement(ZData::IDataStore* store);
    ZUserEnteredDataMeasurement(ZData::IDataStore* store, const ExperimentUID& id,
                                ZData::DataType::Enum dataType,
                                ZData::IndependentVariableType::Enum independentType, bool tracksRuns);
    // The enum type of the third argument selects between this constructor and the one above: a
    // buffer storage type here, a data type there. This one also needs the extra toBeSaved
    // argument.
    ZUserEnteredDataMeasurement(ZData::IDataStore* store, const ExperimentUID& id,
                                ZData::BufferStorageType::Enum storageType,
                                ZData::IndependentVariableType::Enum independentType, bool tracksRuns,
                                bool toBeSaved);
    ~ZUserEnteredDataMeasurement() override;

    // The name format of data sets made for runs ("%1" the run number).
    static void SetDefaultRunFormatString(const QString& format);
    static QString GetDefaultRunFormatString();

    // --- The family interface ---
    void CreateUEDDataSet(ExperimentUID& id, const QString& name) override;
    void CreateUEDDataSet(ExperimentUID& id, const QString& name, unsigned int run) override;
    void DeleteUEDDataSet(const ExperimentUID& id, bool keep) override;
    void RecoverUEDDataSet(const ExperimentUID& id) override;
    void SetDataType(ZData::DataType::Enum type) override;
    void SetDataSetsTrackRuns(bool track) override;
    // Stores the flag and nothing else: switching it neither makes nor removes sets at that
    // moment. The same holds for the deletion and copying setters below.
    void SetDataSetCreationFollowsRuns(bool follows) override { mCreationFollowsRuns = follows; }
    void SetDataSetDeletionFollowsRuns(bool follows) override { mDeletionFollowsRuns = follows; }
    void SetNewDataSetCopiesPriorDataSet(bool copies) override { mCopiesPrior = copies; }
    bool DataSetCreationFollowsRuns() const override { return mCreationFollowsRuns; }
    bool DataSetDeletionFollowsRuns() const override { return mDeletionFollowsRuns; }
    bool NewDataSetCopiesPriorDataSet() const override { return mCopiesPrior; }

    // --- Identifiers: a tracking ID or a data-set ID ---
    ExperimentUID GetValidSystemID(const ExperimentUID& id) const;
    ExperimentUID FindSystemIDFromTrackingID(const ExperimentUID& trackingID) const;
    ExperimentUID FindSystemIDFromTrackingIDDeleted(const ExperimentUID& trackingID) const;
    // The reference is to the live list, not a snapshot. Adding or removing records can invalidate
    // iterators over it, but a record's own address stays the same while the list owns it.
    const std::vector<std::unique_ptr<TrackingRecord>>& GetTrackingRecords() const
    {
        return mTrackingRecords;
    }

    ZData::IDataRead* GetData(const ExperimentUID& setID) const override;
    ZData::IDataInfo* GetDataInfo(const ExperimentUID& setID) const override;
    // Forwards to the family. Without this declaration, the overload above that takes an ID would
    // hide the group-and-number form from callers who hold this class.
    ZData::IDataInfo* GetDataInfo(ZData::DataParameter::DataGroup::Enum group,
                                  unsigned int number) const override
    {
        return Family::GetDataInfo(group, number);
    }
    ZData::IDataEdit* GetDataEdit(const ExperimentUID& setID) const override;
    ZDataSet* GetDataSet(const ExperimentUID& setID) const override;
    // Goes straight to ZDataMeasurement, bypassing the family class, since a group and number need
    // no tracking-ID lookup. GetDeletedDataInfo below does the same.
    ZDataSet* GetDataSet(ZData::DataParameter::DataGroup::Enum group, unsigned int number) const override
    {
        return ZDataMeasurement::GetDataSet(group, number);
    }
    ZDataAdapter* GetDataSetAdapter(const ExperimentUID& setID) const override;
    ZData::IDataInfo* GetDeletedDataInfo(const ExperimentUID& setID) const override;
    ZData::IDataInfo* GetDeletedDataInfo(ZData::DataParameter::DataGroup::Enum group,
                                         unsigned int number) const override
    {
        return ZDataMeasurement::GetDeletedDataInfo(group, number);
    }

    // --- Data-type evaluation ---
    void SetNumberFormatter(ZNumberFormatter& formatter) override;
    void OnDataValuesHaveChanged(ZDataSet& set, ZData::ZDataChangedEventArgs& change);
    void ConnectDataNotificationHandlers();
    void DisconnectDataNotificationHandlers();
    int SearchForStringData(ZDataSet* set, unsigned int first, unsigned int last, int& decimals) const;
    int SearchForStringData(ZDataSet* set, unsigned int first, unsigned int last, int& decimals,
                            QString& separator) const;
    int SearchForStringData(const ExperimentUID& excluded, ExperimentUID& found, bool& searched,
                            int& decimals) const;
    // Static, so it judges the text alone and touches no column state. Besides the returned double
    // it reports through three references; look at failed before using the number, because a
    // double such as 0 can also be a real value.
    static double TestDecimalSeparator(const QString& text, QString& separator, bool& failed, int& decimals);
    int ReplaceDecimalSeparator(ZDataSet* set, const QString& from, const QString& to, int& decimals);
    // Belongs with GetTextValueIndex: the two together locate one value, so read them as a pair.
    ExperimentUID GetTextValueDataSetID() const { return mTextValueSetID; }
    int GetTextValueIndex() const { return mTextValueIndex; }
    bool GetAutoDetectNumberFormat() const { return mAutoDetect; }
    // Reads the counter without advancing it, so repeated calls give the same number until a set
    // is made. A new column starts at 1.
    unsigned int GetNextDataSetNumber() const { return mNextDataSetNumber; }

    // --- Data sets ---
    ZDataSet* _CreateDataSet(ZData::DataParameter::DataGroup::Enum group, unsigned int run,
                             const QString& name, const ExperimentUID& copyFrom, ExperimentUID& id);
    ZDataSet* _CreateDataSetWithTracking(ZData::DataParameter::DataGroup::Enum group, unsigned int run,
                                         const QString& name, const ExperimentUID& copyFrom,
                                         ExperimentUID& id);
    // Const, so asking for the number does not use it up. The prior argument is a non-const
    // reference through which a second result can come back.
    unsigned int GetNextRunNumber(ExperimentUID& prior) const;
    void _DeleteUEDDataSet(const ExperimentUID& id, bool keep, ZData::DeleteRunReason::Enum reason);

    // --- Runs ---
    void StartCollectingData(const ExperimentUID& setID, ZData::DataParameter::DataGroup::Enum group,
                             unsigned int number, ZData::RecordingMode::Enum mode, double time, bool flag,
                             double stopTime, bool live) override;
    void StopCollectingData(double stopTime) override;
    void StartCollectingRemoteData(const ExperimentUID& setID, ZData::DataParameter::DataGroup::Enum group,
                                   unsigned int number, ZData::RecordingMode::Enum mode) override;
    void StopCollectinRemoteData() override;
    void DeleteDataSet(const ExperimentUID& setID, bool keep, ZData::DeleteRunReason::Enum reason) override;
    void RecoverDataSet(const ExperimentUID& setID) override;

    // --- Document ---
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;
    void CheckRunParameters();
    void ResolvePrecreatedDataSets(QVector<unsigned int>& runs);

    // --- Fixed answers ---
    ZData::DataSourceType::Enum GetDataSourceType() const override
    {
        return ZData::DataSourceType::UserEnteredMeasurement;
    }
    ZData::DataType::Enum GetDataType() const override;
    bool IsUserDefined() const override { return true; }
    ZData::DataParameter::DataGroup::Enum GetDataGroup() const override;
    bool CanSetCustomUnit() const override { return true; }
    bool CanSetGenericTypeAndBaseUnit() const override { return true; }
    bool CanSetGenericTypeAndCustomUnit() const override { return true; }
    // Stays true whether or not collection is running, so it cannot be used to test for an active
    // run.
    bool IsLiveDataSource() const override { return true; }
    // Answers from the creation flag alone. With creation off and deletion on, this is false
    // although DataSetDeletionFollowsRuns is true.
    bool DataSetsTrackRuns() const override { return mCreationFollowsRuns; }
    bool IsCalculationDerived() const override { return false; }
    // Only the Numbers type has a resolution. Every other type gives 0.0, including NotSet, which
    // is the initial value of mDataType.
    double GetResolution() const override
    {
        return mDataType == ZData::DataType::Numbers ? ZData::MaxMeasurementResolution : 0.0;
    }
    // Empty, so a reset leaves the data type, the flags and the tracking records as they are.
    void ResetDefaults() override {}
    ZData::BufferStorageType::Enum GetBufferStorageType() const override { return mStorageType; }
    ZData::IndependentVariableType::Enum GetIndependentVariableType() const override
    {
        return mIndependentType;
    }
    // Always the row index, even when GetIndependentVariableType returns a different stored type.
    // The unnamed reference is never written, so the caller's ID keeps its value.
    ZData::IndependentVariableType::Enum GetNaturalIndependentVariableType(ExperimentUID&) const override
    {
        return ZData::IndependentVariableType::RowIndex;
    }
    // Gives the same answer for each set, ignoring both IDs, and leaves the second one unwritten.
    ZData::IndependentVariableType::Enum GetNaturalIndependentVariableType(const ExperimentUID&,
                                                                           ExperimentUID&) const override
    {
        return ZData::IndependentVariableType::RowIndex;
    }

private:
    void InitializeColumn();
    void RaiseDataTypeChanged(int oldType, int newType);
    // The automatic precision after a change whose values showed decimals.
    void AdjustPrecision(int decimals);
    void SetFixedPrecisionWithEvent(int decimals);
    void Subscribe(ZDataSet* set);
    void Unsubscribe(ZDataSet* set);
    // The returned pointer is borrowed from mTrackingRecords; the caller must not delete it or
    // keep it after the record is removed.
    TrackingRecord* FirstRecordOfDataSet(const ExperimentUID& setID) const;
    // Takes the record off the list and hands it over.
    std::unique_ptr<TrackingRecord> TakeRecord(TrackingRecord* record);
    void AppendRecord(const ExperimentUID& trackingID, const ExperimentUID& setID, const QString& name);

    unsigned int mNextDataSetNumber = 1;
    ZData::IndependentVariableType::Enum mIndependentType = ZData::IndependentVariableType::RowIndex;
    ZData::BufferStorageType::Enum mStorageType = ZData::BufferStorageType::Text;
    // Steers GetResolution, so a column still at NotSet answers 0.0 there.
    ZData::DataType::Enum mDataType = ZData::DataType::NotSet;
    ExperimentUID mTextValueSetID;
    // Position that goes with mTextValueSetID. The initial -1 is not a valid index, so it must not
    // be used to read a value.
    int mTextValueIndex = -1;
    bool mAutoDetect = true;
    // An int, like the old and new types given to RaiseDataTypeChanged, and stored apart from
    // mDataType; changing one does not change the other.
    int mReportedDataType = ZData::DataType::NotSet;
    // Read by both DataSetCreationFollowsRuns and DataSetsTrackRuns, so a change here alters both
    // answers.
    bool mCreationFollowsRuns = false;
    bool mDeletionFollowsRuns = false;
    bool mCopiesPrior = false;
    // Sole owner of the records. Holding them by unique_ptr keeps their addresses stable when the
    // vector grows, and it also makes the class non-copyable.
    std::vector<std::unique_ptr<TrackingRecord>> mTrackingRecords;
};
