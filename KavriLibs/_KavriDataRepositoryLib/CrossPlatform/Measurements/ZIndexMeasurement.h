/*
 * Combines four roles in one object: the measurement, the information on its single data set, the
 * reader of that set and the container its associations report to. This is why lookups return the
 * object itself and why those pointers live only as long as it does. Many inline overrides are
 * fixed answers or empty bodies, because the numbering cannot be edited. What does vary, the
 * length, comes from RowCount, which reads the associations and constants filled in by
 * AddAssociation.
 */
#pragma once
#include "ExperimentUID.h"
#include "IDataInfo.h"
#include "IDataRead.h"
#include "IIndependentMeasurement.h"
#include "ZDataAssociationContainer.h"
#include "ZDataSource.h"
#include "ZDataSourceFamily.h"
#include "ZDataSymbol.h"
#include "ZDataToken.h"
#include "ZNumberFormatter.h"
#include <QList>
#include <memory>
#include <vector>

// A forward declaration is enough for the vector of unique_ptr below only while code that destroys
// associations stays in the source file, where the full type is included.
class ZDataAssociation;

// The "Index" column: row numbers 1, 2, 3, ... as long as the longest data set it is associated with
// (one row when only constants are associated). It stores nothing and is its own single, read-only data
// set: every read derives the row count afresh from the associated sets.
class ZIndexMeasurement : public ZDataSourceFamily<ZDataSource, ZData::IIndependentMeasurement>,
                          public ZData::IDataInfo,
                          public ZData::IDataRead,
                          public ZDataAssociationContainer
{
    typedef ZDataSourceFamily<ZDataSource, ZData::IIndependentMeasurement> Family;

public:
    ZIndexMeasurement(ZData::IDataStore* store, const ExperimentUID& id);
    // Must stay out of line: destroying the association list needs the complete ZDataAssociation
    // type, which this header does not have.
    ~ZIndexMeasurement() override;

    // The repository sets it on its master index measurement.
    void SetMaster(bool master) { mMaster = master; }

    // Counts associated measurements only; constants are listed separately by GetConstantList.
    int GetNumberOfAssociations() const { return static_cast<int>(mAssociations.size()); }
    ZDataAssociation* GetAssociation(int index) const;
    // Returns a reference to the live list, so later additions and removals show through it. Copy
    // it before changing associations while iterating.
    const QList<ExperimentUID>& GetConstantList() const { return mConstants; }
    // Removes the association at that position; a position outside the list does nothing.
    void RemoveAssociation(int index);

    // --- ZData::IDataSource ---
    ZData::DataSourceType::Enum GetDataSourceType() const override { return ZData::DataSourceType::Index; }
    int GetDataSourceCategory() const override { return 3; }
    ZData::DataType::Enum GetDataType() const override { return ZData::DataType::Numbers; }
    ZData::DataParameter::DataGroup::Enum GetDataGroup() const override;
    bool IsDiscreteData() const override { return true; }
    QString GetDataSourceNameQualifier() const override { return QString(); }
    bool GetShowDataSourceNameQualifier() const override { return false; }
    void SetShowDataSourceNameQualifier(bool) override {}
    bool CanSetCustomUnit() const override { return true; }
    bool CanSetGenericTypeAndBaseUnit() const override { return false; }
    bool CanSetGenericTypeAndCustomUnit() const override { return false; }
    // Both setters refuse and change nothing, in line with the two CanSet answers above.
    bool SetGenericTypeAndBaseUnit(ZData::GenericMeasurementType::Enum, ZData::UnitType::Enum, bool,
                                   bool) override
    {
        return false;
    }
    bool SetGenericTypeAndCustomUnit(ZData::GenericMeasurementType::Enum, const QString&, bool) override
    {
        return false;
    }
    bool HasDataSets() const override { return true; }
    bool IsLiveDataSource() const override { return false; }
    bool DataSetsTrackRuns() const override { return false; }
    bool IsCalculationDerived() const override { return false; }
    // Neighbouring row numbers differ by exactly 1, so nothing finer can occur.
    double GetResolution() const override { return 1.0; }
    void ResetDefaults() override {}
    // The column holds no data of its own: documents rebuild it through their bundles.
    void Save(QDomElement&) override {}
    void Open(QDomElement&) override {}
    ZDataToken GetDataToken() const override;

    // --- ZData::IDataMeasurement ---
    ZData::IDataRead* GetData(const ExperimentUID& setID) const override;
    // There is only one data set, so the latest one is the one GetData finds by its ID.
    ZData::IDataRead* GetLatestData(ZData::DataParameter::DataGroup::Enum group) const override;
    ExperimentUID GetLatestDataSetID() const override { return mDataSetID; }
    ExperimentUID GetLatestDataSetID(ZData::DataParameter::DataGroup::Enum group) const override;
    // No ID gets an editor, since the values are computed and there is no storage to write to.
    ZData::IDataEdit* GetDataEdit(const ExperimentUID&) const override { return nullptr; }
    ZData::IDataInfo* GetDataInfo(ZData::DataParameter::DataGroup::Enum group,
                                  unsigned int number) const override;
    ZData::IDataInfo* GetDataInfo(const ExperimentUID& setID) const override;
    void GetDataSetList(QList<ZData::IDataInfo*>& sets, ZData::DataSetFilter::Enum filter) const override;
    void GetDataSetIDList(QList<ExperimentUID>& ids, ZData::DataSetFilter::Enum filter) const override;
    unsigned int GetNumberOfDataSets(ZData::DataSetFilter::Enum filter) const override;
    ZDataAdapter* GetDataSetAdapter(const ExperimentUID& setID) const override;
    ZData::BufferStorageType::Enum GetBufferStorageType() const override
    {
        return ZData::BufferStorageType::Numbers;
    }
    // The column is its own kind of independent variable: position in the table, not time or a
    // measured quantity. The natural type below gives the same answer, so the two must change
    // together.
    ZData::IndependentVariableType::Enum GetIndependentVariableType() const override
    {
        return ZData::IndependentVariableType::RowIndex;
    }
    // The step of 1 returned next is only meaningful with this answer, and the interval methods of
    // the data set information repeat the same pair. Keep them equal.
    bool HasRegularInterval() const override { return true; }
    double GetRegularInterval() const override { return 1.0; }
    bool IsStartValueOnInterval(const ExperimentUID&) const override { return true; }
    // The ID passed by reference is left as it was, because rows refer to no other data set as
    // their independent variable. The overload below does the same.
    ZData::IndependentVariableType::Enum GetNaturalIndependentVariableType(ExperimentUID&) const override
    {
        return ZData::IndependentVariableType::RowIndex;
    }
    ZData::IndependentVariableType::Enum GetNaturalIndependentVariableType(const ExperimentUID&,
                                                                           ExperimentUID&) const override
    {
        return ZData::IndependentVariableType::RowIndex;
    }
    double GetIndependentVariableDefaultAccuracy() override { return 0.0; }
    // Rows are not taken at a rate in time, which is why the sample rates here and in the data set
    // information are 0.
    bool IsSampled() const override { return false; }
    double GetSampleRate(const ExperimentUID&) const override { return 0.0; }
    ZData::DataError::Enum GetDefaultDataRange(ZDataValue& minimum, ZDataValue& maximum) const override;
    void SetNeverPreviews(bool) override {}
    void SetExpectsFramedData(bool) override {}
    // Creates nothing and leaves the ID argument as passed in.
    void CreatePredictionDataSet(ExperimentUID&, const QString&, unsigned int,
                                 ZData::IndependentVariableType::Enum) override
    {
    }
    bool GetSpareFlag() const override { return false; }
    void RestorePreferredColorUse(ZColor) override {}
    void RestorePreferredColorUse(const QMap<ExperimentUID, ZDataSymbol>&) override {}

    // --- ZData::IIndependentMeasurement ---
    ZData::IndependentMeasurementType::Enum GetIndependentMeasurementType() const override
    {
        return ZData::IndependentMeasurementType::Index;
    }
    // Accepts a measurement known to the store or a constant; other tokens are ignored without an
    // error.
    void AddAssociation(const ZDataToken& token) override;
    // Removes at most one entry, and does nothing if the token matches none.
    void RemoveAssociation(const ZDataToken& token) override;
    // Rebinds an existing association to another data set in place, so its position in the list
    // does not change.
    void UpdateAssociationDataSet(const ZDataToken& token, const ExperimentUID& setID) override;
    // Batching has nothing to defer here, as no total is cached between additions and removals.
    void BeginBatchAddRemove() override {}
    void EndBatchAddRemove() override {}
    void SetInformationOnly(bool) override {}
    bool IsInformationOnly() const override { return false; }
    bool IsMaster() const override { return mMaster; }

    // --- ZData::IDataInfo ---
    ExperimentUID GetDataSetID() const override { return mDataSetID; }
    // The data set has no name of its own and shows the measurement's, so SetName below has no
    // effect.
    QString GetName() const override { return GetMeasurementName(); }
    void SetName(const QString&) override {}
    void SetStartTime(const ZDateTime&) override {}
    // Both times come from the parameters of run 0, not from the associated sets, and are invalid
    // date-times when those cannot be read.
    ZDateTime GetStartTime() const override;
    ZDateTime GetStopTime() const override;
    bool IsReadOnly() const override { return true; }
    bool IsDataSetARun() const override { return false; }
    ZData::IDataSource* GetDataSource() const override;
    ZData::IDataRead* GetDataRead() override { return nullptr; }
    // Needs both the source ID and the data set ID to match, since the latter is the same for
    // every index measurement.
    bool IsSameSet(const ZDataToken& token) const override;
    ZColor GetDataSetColor() const override { return ZColor(); }
    // One of the few things that can be changed on this otherwise read-only set; it replaces the
    // empty symbol given at construction.
    void SetDataSetSymbol(const ZDataSymbol& symbol) override { mDataSetSymbol = symbol; }
    // Points at the member itself, so changes made through it take effect directly and it must not
    // be kept beyond the measurement's life.
    ZDataSymbol* GetDataSetSymbol() override { return &mDataSetSymbol; }
    bool IndependentDataHasRegularInterval() const override { return true; }
    // Row positions only grow and the values 1, 2, 3 grow with them, so both the independent and
    // the dependent side may be treated as sorted with a step of 1.
    bool IndependentDataIsEverIncreasing() const override { return true; }
    double GetIndependentDataInterval() const override { return 1.0; }
    bool IsDependentDataSortedAscending() const override { return true; }
    bool DependentDataHasRegularInterval() const override { return true; }
    double GetDependentDataInterval() const override { return 1.0; }
    double GetSampleRate() const override { return 0.0; }
    bool IsCollectingData() const override { return false; }
    bool IsUpdatingData() const override { return false; }
    bool IsReplaying() const override { return false; }
    // True while the run shows targeted preview values (manual and pre-start recording).
    bool IsCollectingPreviewData() const override;
    unsigned int GetDataGroupNumber() const override { return 0; }
    unsigned long long GetFrameNumber() const override { return 0; }
    bool HasData() const override { return false; }
    bool HasDeletedData() const override { return false; }
    bool HasExcludedData() const override { return false; }
    bool HasExcludedDataInRange(unsigned int, unsigned int) const override { return false; }
    bool HasNonExcludedDataInRange(unsigned int, unsigned int) const override { return false; }
    // Values cannot be edited or shifted, so no transaction is ever open and the offsets below
    // stay 0.
    bool HasTransaction() const override { return false; }
    bool HasOffsetTransaction() const override { return false; }
    // Reports None for the column itself, while IsCollectingPreviewData looks at the store's
    // recording mode instead.
    ZData::RecordingMode::Enum GetRecordingMode() const override { return ZData::RecordingMode::None; }
    bool CanOffsetIndependentValues() const override { return false; }
    bool CanOffsetDependentValues() const override { return false; }
    double GetCurrentIndependentValueOffset() const override { return 0.0; }
    double GetCurrentDependentValueOffset() const override { return 0.0; }

    // --- ZData::IDataRead ---
    ZData::IDataInfo* GetDataInfo() override { return this; }
    // Walks all associations on each call, so keep the result in a local variable when looping
    // over rows. Two calls can differ if data arrives in between.
    unsigned int GetDataSize() const override { return RowCount(false); }
    unsigned int GetNonPreviewDataSize() const override { return RowCount(true); }
    void GetPreviewDataInfo(unsigned int& size, unsigned int& nonPreviewSize) const override;
    // Takes an index from 0 and returns the row number from 1. An index at or past the current
    // size empties the value and returns InvalidIndex.
    unsigned int GetDataAtIndex(unsigned int index, ZDataValue& value) const override;
    unsigned int GetDataAtIndex(unsigned int index, ZStringValue& value) const override;
    // count is both input and output: it is cut down to the rows that remain after first, and
    // values is resized to match. If first is outside the column, neither is touched.
    unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                     QVector<ZDataValue>& values) const override;
    unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                     QVector<ZStringValue>& values) const override;
    // Lookups by independent value, EvaluateAt and the independent-value reads answer
    // UndefinedResult and leave their output arguments alone, so callers must check the result
    // before using them.
    unsigned int GetDataByIndependentVar(const ZDataValue&, unsigned int&, ZDataValue&) const override;
    unsigned int GetDataByIndependentVar(const ZDataValue&, unsigned int&, ZStringValue&) const override;
    // The current value is the number of the last row, which equals the row count. An empty column
    // returns InvalidIndex.
    unsigned int GetCurrentDataValue(ZDataValue& value) const override;
    unsigned int GetCurrentDataValue(ZStringValue& value) const override;
    unsigned int GetCurrentPreviewDataValue(ZDataValue& value) const override;
    unsigned int GetCurrentPreviewDataValue(ZStringValue& value) const override;
    unsigned int EvaluateAt(const ZDataValue&, ZDataValue&) const override;
    unsigned int GetIndependentValueAtIndex(unsigned int, ZDataValue&) const override;
    unsigned int GetIndependentDataRangeAtIndex(unsigned int, unsigned int&,
                                                QVector<ZDataValue>&) const override;
    // Turns a number into a row index by dropping its fraction, then moves one further with
    // roundUp: 2.4 gives 2 or 3. NoDataIndex means there is no such row, so test for it before
    // using the result as an index.
    unsigned int GetIndexOfNearestIndependentValue(const ZDataValue& x, bool roundUp,
                                                   bool limitToSize) const override;
    unsigned int GetIndexOfIndependentData(const ZDataValue&) const override;
    void TransformAttributeValueOut(ZDataValue&) const override {}
    // Rows carry no time stamp, so this returns InvalidOperation for every index.
    unsigned int GetAbsoluteDataTime(unsigned int, ZDataValue&) const override;

    // --- ZDataAssociationContainer: the row count is computed at each read, so only a deleted
    // source needs an answer ---
    void NotifyBaseUnitChanged(ZDataAssociation&, ZData::ZUnitChangedEventArgs&) override {}
    void NotifyDefaultUnitChanged(ZDataAssociation&, ZData::ZUnitChangedEventArgs&) override {}
    void NotifyDataSetAdded(ZDataAssociation&, ZData::ZDataSetAddedEventArgs&) override {}
    void NotifyDataSetDeleted(ZDataAssociation&, ZData::ZDataSetDeletedEventArgs&) override {}
    void NotifyDataSetUndeleted(ZDataAssociation&, ZData::ZDataSetUndeletedEventArgs&) override {}
    void NotifyDataSetReplaced(ZDataAssociation&, ZData::ZDataSetAddedEventArgs&) override {}
    void NotifyDataSetsTrackRunsChanged(ZDataAssociation&,
                                        ZData::ZDataSetsTrackRunsChangedEventArgs&) override
    {
    }
    // The one notification acted on. It removes the association from the list, so the reference
    // must not be used after the call.
    void NotifyDataSourceDeleted(ZDataAssociation& association, ZData::ZDataSourceDeletedEventArgs&) override;
    void NotifyDataSourceUndeleted(ZDataAssociation&, ZData::ZDataSourceUndeletedEventArgs&) override {}
    void NotifyDataChanged(ZDataAssociation&, ZDataSet&, ZData::ZDataChangedEventArgs&) override {}
    void NotifyDataSetCleared(ZDataAssociation&, ZDataSet&, ZData::ZDataChangedEventArgs&) override {}
    void NotifyFrameStarted(ZDataAssociation&, ZDataSet&) override {}
    void NotifyFrameEnded(ZDataAssociation&, ZDataSet&) override {}

private:
    // Single source of the column's length. It returns the longest associated set, or 1 if those
    // give no rows but a constant is present, or 0 if there is neither.
    unsigned int RowCount(bool nonPreviewOnly) const;
    // Returns -1 when the association is not in the list.
    int IndexOfAssociation(const ZDataAssociation* association) const;

    // Set once by the constructor to the shared index set ID and compared in each lookup by set
    // ID.
    ExperimentUID mDataSetID;
    // Formats the text of a single-row read. The range read formats its integers separately, so a
    // change here does not reach it.
    ZNumberFormatter mValueFormatter;
    // Owns the associations. Erase entries through RemoveAssociation, which also clears the
    // measurement of the one taken out.
    std::vector<std::unique_ptr<ZDataAssociation>> mAssociations;
    ZDataSymbol mDataSetSymbol;
    // Holds IDs only. The row count asks just whether the list is empty, so two constants still
    // give one row.
    QList<ExperimentUID> mConstants;
    // Only stored and reported by IsMaster; nothing in this class behaves differently because of
    // it.
    bool mMaster = false;
};
