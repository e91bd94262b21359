/*
 * Declares the column that collects the snapshots of one base source. The snapshot kind fixes the
 * data group into which new sets go, and the base ID links the column to the source whose
 * qualifier it copies. Name queries are answered from the cached copies, which the two event
 * handlers keep current. Replay, prediction and reset are deliberately inert here.
 */
#pragma once
#include "ISnapshotMeasurement.h"
#include "ZDataConstants.h"
#include "ZDataMeasurementFamily.h"
#include "ZFixedUnitColumn.h"

// The snapshots taken of one base source (data-source type 1010): one data set per snapshot, filled by
// the bundle that takes it. Its names carry the base source's qualifier, followed as the base changes it;
// its units are the ones the bundle gave it.
class ZSnapshotMeasurement : public ZFixedUnitColumn<ZDataMeasurementFamily<ZData::ISnapshotMeasurement>>
{
    typedef ZFixedUnitColumn<ZDataMeasurementFamily<ZData::ISnapshotMeasurement>> Family;

public:
    // For a column about to be read from a document; until Open runs it has no base, no kind and
    // no group.
    explicit ZSnapshotMeasurement(ZData::IDataStore* store);
    ZSnapshotMeasurement(ZData::IDataStore* store, const ExperimentUID& id,
                         ZData::GenericMeasurementType::Enum genericType, ExperimentUID baseSourceID,
                         ZData::MeasurementSnapshotType::Enum snapshotType);
    ~ZSnapshotMeasurement() override;

    // The group of the snapshot sets of each kind.
    static ZData::DataParameter::DataGroup::Enum
    GroupOfSnapshotType(ZData::MeasurementSnapshotType::Enum type);

    void CreateDataSet(const QString& name, ExperimentUID& id, unsigned int number) override;
    using ZDataMeasurement::DeleteDataSet;
    // Deleting and recovering go to the list functions of the base class; the using line above
    // keeps its other DeleteDataSet overloads visible, which this declaration would otherwise
    // hide.
    void DeleteDataSet(const ExperimentUID& id, bool keep) override { DeleteDataSetFromList(id, keep); }
    void RecoverDataSet(const ExperimentUID& id) override { RecoverDeletedDataSet(id); }
    ZData::MeasurementSnapshotType::Enum GetMeasurementSnapshotType() const override { return mSnapshotType; }

    ExperimentUID GetBaseSourceID() const { return mBaseSourceID; }
    void SetNaturalIndependentDataType(ZData::IndependentVariableType::Enum type) override;
    void SetNaturalIndependentDataSourceID(const ExperimentUID& id) override;
    ZData::IndependentVariableType::Enum
    GetNaturalIndependentVariableType(ExperimentUID& sourceID) const override;
    // The set ID is ignored, as one natural independent variable applies to the whole column.
    ZData::IndependentVariableType::Enum
    GetNaturalIndependentVariableType(const ExperimentUID&, ExperimentUID& sourceID) const override
    {
        return GetNaturalIndependentVariableType(sourceID);
    }
    ZData::IDataEdit* GetDataEdit(const ExperimentUID& setID) const override;

    // --- Names that follow the base ---
    void AddBaseSourceEventHandlers();
    // Must detach exactly the handlers that AddBaseSourceEventHandlers attached, so a handler
    // added to one belongs in the other too.
    void RemoveBaseSourceEventHandlers();
    void OnDataSourceQualifierNameChanged(ZData::IDataSource& base);
    void OnDataSourceNameChanged(ZData::IDataSource& base, ZData::ZNameChangedEventArgs& args);
    QString GetDataSourceNameQualifier() const override { return mNameQualifier; }
    bool GetShowDataSourceNameQualifier() const override { return mShowNameQualifier; }
    void SetShowDataSourceNameQualifier(bool show) override;
    bool GetShowSymbolQualifierName() const override { return mShowSymbolQualifier; }
    QString GetQualifiedName(ZData::NamingConventionID::Enum convention,
                             ZData::NamingQualifierMask::Enum mask) const override;
    QString GetQualifiedLongName() const override;
    QString GetQualifiedShortName() const override;
    QString GetQualifiedSymbolName() const override;

    ZData::DataSourceType::Enum GetDataSourceType() const override { return ZData::DataSourceType::Snapshot; }
    ZData::DataType::Enum GetDataType() const override { return ZData::DataType::Numbers; }
    bool IsUserDefined() const override { return true; }
    // Returns the stored group, which CreateDataSet passes on for each new set.
    ZData::DataParameter::DataGroup::Enum GetDataGroup() const override { return mSnapshotDataGroup; }
    bool IsLiveDataSource() const override { return true; }
    bool DataSetsTrackRuns() const override { return false; }
    bool IsCalculationDerived() const override { return false; }
    double GetResolution() const override { return ZData::MaxMeasurementResolution; }
    // Empty, so a reset leaves the names, types and base link untouched.
    void ResetDefaults() override {}
    // Gives Numbers even before mStorageType has been set by the long constructor or by Open.
    ZData::BufferStorageType::Enum GetBufferStorageType() const override
    {
        return ZData::BufferStorageType::Numbers;
    }
    ZData::IndependentVariableType::Enum GetIndependentVariableType() const override
    {
        return mIndependentType;
    }
    // Requests for prediction sets are accepted and ignored, and the ID passed in is left
    // unchanged.
    void CreatePredictionDataSet(ExperimentUID&, const QString&, unsigned int,
                                 ZData::IndependentVariableType::Enum) override
    {
    }
    // Neither starting nor stopping a replay has any effect on snapshots.
    void StartDataReplay(const ExperimentUID&, ZData::IDataReplayControl*) override {}
    void StopDataReplay() override {}

    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

private:
    // Sets found to null when there is no store, no base ID or no such source, so callers can test
    // it without preparing it.
    ZDataSource* FindBaseSource(ZData::IDataSource** found) const;

    ZData::IndependentVariableType::Enum mIndependentType = ZData::IndependentVariableType::Undefined;
    ZData::IndependentVariableType::Enum mNaturalIndependentType = ZData::IndependentVariableType::Undefined;
    ZData::BufferStorageType::Enum mStorageType = ZData::BufferStorageType::Undefined;
    // Meaningful only while mNaturalIndependentType is OtherDataSource; the setters keep it null
    // otherwise.
    ExperimentUID mNaturalIndependentSourceID;
    ExperimentUID mBaseSourceID;
    ZData::MeasurementSnapshotType::Enum mSnapshotType = ZData::MeasurementSnapshotType::None;
    // Derived from mSnapshotType and not written by Save, so code that changes the kind must
    // recompute it.
    ZData::DataParameter::DataGroup::Enum mSnapshotDataGroup = ZData::DataParameter::DataGroup::NoGroup;
    // A copy of the base's qualifier text, taken on subscribing and again when one of the show
    // flags changes on the base.
    QString mNameQualifier;
    bool mShowNameQualifier = false;
    // Applies to the symbol only; the long and short names follow mShowNameQualifier.
    bool mShowSymbolQualifier = false;
};
