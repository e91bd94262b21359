#pragma once
#include "StartedRepository.h"
#include "StorageTestFolder.h"
#include "VorlanManagerTestDouble.h"
#include "ZDataRepository.h"
#include "ZDataEnums.h"
#include "ZDataSet.h"
#include "ZDataSource.h"
#include "ZSensorMeasurement.h"
#include "ZEventHandlerHost.h"

#include <QStringList>
#include <memory>
#include <vector>

namespace KavriTest
{
const auto ForceType = static_cast<ZData::GenericMeasurementType::Enum>(11);
const auto PositionType = static_cast<ZData::GenericMeasurementType::Enum>(7);

// A started repository over the hardware-manager double; hardware measurements can be plugged in.
class RunningRepositoryFixture : public StorageTestFolder
{
protected:
    void SetUp() override
    {
        StorageTestFolder::SetUp();
        mHardware = std::make_unique<VorlanManagerTestDouble>();
        ZData::StartRepository();
        repo = KavriTest::StartedRepository();
    }
    void TearDown() override
    {
        ZData::StopRepository();
        mHardware.reset();
        StorageTestFolder::TearDown();
    }

    // A hardware measurement that lives as long as the test; not yet on any sensor.
    FakeMeasurement* NewMeasurement(const QString& name, ZData::GenericMeasurementType::Enum type)
    {
        auto m = std::make_unique<FakeMeasurement>();
        m->euid = ExperimentUID(QUuid::createUuid());
        m->name = name;
        m->genericType = type;
        mMeasurements.push_back(std::move(m));
        return mMeasurements.back().get();
    }

    // Plugs in a sensor of its own that carries the measurement; the store makes its sensor measurement.
    template <class TSensor = FakeManagedSensor> TSensor* PlugIn(FakeMeasurement* m)
    {
        auto sensor = std::make_unique<TSensor>();
        sensor->euid = ExperimentUID(QUuid::createUuid());
        m->sensor = sensor.get();
        sensor->measurements = {m};
        TSensor* plugged = sensor.get();
        mHardware->PlugIn(plugged);
        mSensors.push_back(std::move(sensor));
        return plugged;
    }

    template <class TSensor = FakeManagedSensor>
    FakeMeasurement* Plug(const QString& name, ZData::GenericMeasurementType::Enum type,
                          TSensor** sensorOut = nullptr)
    {
        FakeMeasurement* m = NewMeasurement(name, type);
        TSensor* sensor = PlugIn<TSensor>(m);
        if (sensorOut != nullptr)
            *sensorOut = sensor;
        return m;
    }

    // A sensor measurement bound to the hardware measurement on that sensor, added as the hardware manager's
    // report would add it. Both must outlive the store, which unbinds its sensor measurements when it stops.
    ZSensorMeasurement* BindSensorMeasurement(FakeMeasurement& hardware, Vorlan::ISensor& sensor)
    {
        hardware.sensor = &sensor;
        auto* measurement = new ZSensorMeasurement(repo, hardware.euid);
        EXPECT_TRUE(measurement->ConnectToMeasurement(&hardware));
        repo->_AddDataSource(measurement);
        return measurement;
    }

    ZDataSource* Column(FakeMeasurement* hardware) const { return repo->FindDataSource(hardware->GetEUID()); }
    ZDataSource* Source(const ZDataToken& token) const
    {
        return repo->FindDataSource(token.GetDataSourceID());
    }
    int SourceCount() const { return repo->GetDataSourceList().size(); }

    ZDataRepository* repo = nullptr;
    std::unique_ptr<VorlanManagerTestDouble> mHardware;
    std::vector<std::unique_ptr<FakeManagedSensor>> mSensors;
    std::vector<std::unique_ptr<FakeMeasurement>> mMeasurements;
};

// Logs the sources the store adds, deletes and brings back, in order.
class RepositorySourceLog : public ZEventHandlerHost
{
public:
    explicit RepositorySourceLog(ZData::IRepository& r)
    {
        r.DataSourceAdded.AddDelegate(MakeDelegate(this, &RepositorySourceLog::OnAdded));
        r.DataSourceDeleted.AddDelegate(MakeDelegate(this, &RepositorySourceLog::OnDeleted));
        r.DataSourceUndeleted.AddDelegate(MakeDelegate(this, &RepositorySourceLog::OnUndeleted));
    }
    void OnAdded(ZData::IRepository&, ZData::ZDataSourceEventArgs& a)
    {
        log << "Added " + a.GetDataSource()->GetLongName();
    }
    void OnDeleted(ZData::IRepository&, ZData::ZDataSourceDeletedEventArgs& a)
    {
        log << QStringLiteral("Deleted %1 %2").arg(a.GetDataSource()->GetLongName()).arg(a.IsRecoverable());
    }
    void OnUndeleted(ZData::IRepository&, ZData::ZDataSourceUndeletedEventArgs& a)
    {
        log << "Undeleted " + a.GetDataSource()->GetLongName();
    }

    QStringList log;
};

// Counts the sources the store announces as added.
class AddedSourceLog : public ZEventHandlerHost
{
public:
    explicit AddedSourceLog(ZData::IRepository& r)
    {
        r.DataSourceAdded.AddDelegate(MakeDelegate(this, &AddedSourceLog::OnAdded));
    }
    void OnAdded(ZData::IRepository&, ZData::ZDataSourceEventArgs& a)
    {
        names << a.GetDataSource()->GetLongName();
    }

    QStringList names;
};
} // namespace KavriTest
