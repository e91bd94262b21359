#pragma once
#include "IDataMeasurement.h"
#include "IRepository.h"
#include "ZDataMeasurementFamily.h"
#include "ZDataSourceFamily.h"
#include "ZDataSourceRepositoryServices.h"
#include "ZEventHandlerHost.h"

#include <QMap>
#include <QStringList>

namespace KavriTest
{
// A plain data source: a family of the data-source base with fixed answers.
class TestDataSource : public ZDataSourceFamily<ZDataSource, ZData::IDataSource>
{
public:
    explicit TestDataSource(ZData::DataSourceType::Enum type = ZData::DataSourceType::Calculation,
                            bool customUnitsAllowed = true)
        : mType(type), mCustomUnitsAllowed(customUnitsAllowed)
    {
        SetDataSourceID(ExperimentUID(QUuid::createUuid()));
    }
    ~TestDataSource() override { DisconnectAllEvents(); }

    ZData::DataSourceType::Enum GetDataSourceType() const override { return mType; }
    int GetDataSourceCategory() const override { return 0; }
    ZData::DataType::Enum GetDataType() const override { return ZData::DataType::Numbers; }
    bool CanSetCustomUnit() const override { return mCustomUnitsAllowed; }
    bool CanSetGenericTypeAndBaseUnit() const override { return mCustomUnitsAllowed; }
    bool CanSetGenericTypeAndCustomUnit() const override { return mCustomUnitsAllowed; }
    bool HasDataSets() const override { return false; }
    bool IsLiveDataSource() const override { return false; }
    bool DataSetsTrackRuns() const override { return false; }
    bool IsCalculationDerived() const override { return false; }
    double GetResolution() const override { return 1e-6; }

    using ZDataSource::SetDataSourceID;

private:
    ZData::DataSourceType::Enum mType;
    bool mCustomUnitsAllowed;
};

// A data measurement whose sets are stored as numbers.
class TestMeasurement : public ZDataMeasurementFamily<ZData::IDataMeasurement>
{
public:
    explicit TestMeasurement(const ExperimentUID& id = ExperimentUID(QUuid::createUuid()))
        : ZDataMeasurementFamily<ZData::IDataMeasurement>(id)
    {
    }
    ~TestMeasurement() override { DisconnectAllEvents(); }

    ZData::DataSourceType::Enum GetDataSourceType() const override
    {
        return ZData::DataSourceType::UserEnteredMeasurement;
    }
    ZData::DataType::Enum GetDataType() const override { return ZData::DataType::Numbers; }
    bool CanSetCustomUnit() const override { return true; }
    bool CanSetGenericTypeAndBaseUnit() const override { return true; }
    bool CanSetGenericTypeAndCustomUnit() const override { return true; }
    bool IsLiveDataSource() const override { return false; }
    bool DataSetsTrackRuns() const override { return true; }
    bool IsCalculationDerived() const override { return false; }
    double GetResolution() const override { return 1e-6; }
    ZData::BufferStorageType::Enum GetBufferStorageType() const override
    {
        return ZData::BufferStorageType::Numbers;
    }

    using ZDataMeasurement::SetCollectingDataSet;
    using ZDataMeasurement::SetRecordingMode;
};

// Records the events of a source, in order, as short texts.
class SourceEventLog : public ZEventHandlerHost
{
public:
    explicit SourceEventLog(ZData::IDataSource& s)
    {
        s.NameChanged.AddDelegate(MakeDelegate(this, &SourceEventLog::OnName));
        s.VisibilityChanged.AddDelegate(MakeDelegate(this, &SourceEventLog::OnVisibility));
        s.BaseUnitChanged.AddDelegate(MakeDelegate(this, &SourceEventLog::OnBaseUnit));
        s.DefaultUnitChanged.AddDelegate(MakeDelegate(this, &SourceEventLog::OnDefaultUnit));
        s.DefaultErrorChanged.AddDelegate(MakeDelegate(this, &SourceEventLog::OnError));
        s.DefaultNumberFormatterChanged.AddDelegate(MakeDelegate(this, &SourceEventLog::OnFormatter));
    }
    void OnName(ZData::IDataSource&, ZData::ZNameChangedEventArgs& a)
    {
        log << QString("Name %1:%2>%3").arg(a.GetNameKind()).arg(a.GetOldName(), a.GetNewName());
    }
    void OnVisibility(ZData::IDataSource&, ZData::ZVisibilityChangedEventArgs& a)
    {
        log << QString("Visible %1>%2").arg(a.GetOldVisible()).arg(a.GetNewVisible());
    }
    void OnBaseUnit(ZData::IDataSource&, ZData::ZUnitChangedEventArgs& a)
    {
        log << QString("Base %1>%2:%3").arg(a.GetOldUnit()).arg(a.GetNewUnit()).arg(a.GetFlag());
    }
    void OnDefaultUnit(ZData::IDataSource&, ZData::ZUnitChangedEventArgs& a)
    {
        log << QString("Default %1>%2:%3").arg(a.GetOldUnit()).arg(a.GetNewUnit()).arg(a.GetFlag());
    }
    void OnError(ZData::IDataSource&, ZData::ZErrorChangedEventArgs&) { log << "Error"; }
    void OnFormatter(ZData::IDataSource&, ZData::ZNumberFormatterChangedEventArgs&) { log << "Formatter"; }

    QStringList log;
};

// The repository as the sources see it: a lookup table of sources and a record of the notifications.
class FakeRepository : public ZData::IRepository, public ZDataSourceRepositoryServices
{
public:
    FakeRepository()
    {
        ZData::SetRepository(this);
        ZDataSourceRepositoryServices::Register(this);
    }
    ~FakeRepository() override
    {
        ZData::SetRepository(nullptr);
        ZDataSourceRepositoryServices::Register(nullptr);
    }

    void Save(QDomElement&) override {}
    void Open(QDomElement&) override {}
    ZData::IDataSource* GetDataSource(const ExperimentUID& id) const override { return sources.value(id); }
    ZData::IDataSource* GetDeletedDataSource(const ExperimentUID&) const override { return nullptr; }
    ZData::IDataMeasurement* GetDataMeasurement(const ExperimentUID&) const override { return nullptr; }
    bool IsCollectingData() const override { return recordingMode != ZData::RecordingMode::None; }
    ZData::RecordingMode::Enum GetRecordingMode() const override { return recordingMode; }

    void DetermineWhichMeasurementsNeedToShowChannelIDOnDataSourceNameChange(ZDataSource*,
                                                                             const QString& oldName,
                                                                             const QString& newName) override
    {
        calls << "ChannelID " + oldName + ">" + newName;
    }
    void DetermineWhichMeasurementsNeedToShowSymbolChannelID() override { calls << "SymbolChannelID"; }
    void NotifyDataStorageOverflow() override { calls << "Overflow"; }
    void NotifyReceivedStopTime(ZDataSource*) override { calls << "ReceivedStopTime"; }

    QMap<ExperimentUID, ZData::IDataSource*> sources;
    ZData::RecordingMode::Enum recordingMode = ZData::RecordingMode::None;
    QStringList calls;
};
} // namespace KavriTest
