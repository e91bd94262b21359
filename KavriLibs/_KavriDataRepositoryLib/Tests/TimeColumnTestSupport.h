/*
 * Builds time-based columns by hand and gives their tests storage, run parameters and a repository
 * to look sources up in. A test creates a column on a data store, adds a run to it, appends values
 * to that run and reads the stored times back. How a run is sampled shows in two separate places:
 * the storage chosen when the run is added, and the public rate and accuracy fields that the test
 * sets itself. The fixture brings up the staging folder first, then the value environment and the
 * parameter manager.
 */
#pragma once
#include "DataSourceTestSupport.h"
#include "StorageTestFolder.h"
#include "ZDataIdentifiers.h"
#include "ZDataParameterManager.h"
#include "ZDataStorageFactory.h"
#include "ZDataSet.h"

#include <QMap>
#include <QVector>
#include <initializer_list>

namespace KavriTest
{
// A time-based column (a sensor column by default) whose runs the test builds and fills by hand.
class TimedColumn : public ZDataMeasurementFamily<ZData::IDataMeasurement>
{
public:
    explicit TimedColumn(ZData::IDataStore* store,
                         ZData::DataSourceType::Enum type = ZData::DataSourceType::SensorMeasurement)
        : ZDataMeasurementFamily<ZData::IDataMeasurement>(store, ExperimentUID(QUuid::createUuid())),
          mType(type)
    {
    }
    // Events are disconnected while the object is still a TimedColumn, before any base destructor
    // runs.
    ~TimedColumn() override { DisconnectAllEvents(); }

    ZData::DataSourceType::Enum GetDataSourceType() const override { return mType; }
    ZData::DataType::Enum GetDataType() const override { return ZData::DataType::Numbers; }
    bool CanSetCustomUnit() const override { return false; }
    bool CanSetGenericTypeAndBaseUnit() const override { return false; }
    bool CanSetGenericTypeAndCustomUnit() const override { return false; }
    bool IsLiveDataSource() const override { return true; }
    bool DataSetsTrackRuns() const override { return true; }
    bool IsCalculationDerived() const override { return false; }
    double GetResolution() const override { return 1e-6; }
    ZData::BufferStorageType::Enum GetBufferStorageType() const override
    {
        return ZData::BufferStorageType::Numbers;
    }
    ZData::IndependentVariableType::Enum GetIndependentVariableType() const override
    {
        return independentType;
    }
    bool IsStartValueOnInterval(const ExperimentUID&) const override { return true; }
    // AddRun does not fill this map, so a set answers 0 until the test enters a rate under the
    // set's identifier.
    double GetSampleRate(const ExperimentUID& setID) const override { return sampleRates.value(setID, 0.0); }
    double GetIndependentVariableDefaultAccuracy() override { return accuracy; }

    // A run sampled every `period` seconds (interval storage), or irregular for a period of 0.
    ZDataSet* AddRun(unsigned int run, double period,
                     const ExperimentUID& id = ExperimentUID(QUuid::createUuid()))
    {
        // Any period that is not above 0, a negative one included, gets the number buffer.
        // AddRun(1, 0.5) gets interval storage with a period of 0.5.
        IDataStorage* independent =
            period > 0.0 ? ZDataStorageFactory::CreateIntervalDataStorage(period)
                         : ZDataStorageFactory::CreateBufferDataStorage(ZData::BufferStorageType::Numbers, 16,
                                                                        1e-9, false, true);
        IDataStorage* dependent = ZDataStorageFactory::CreateBufferDataStorage(
            ZData::BufferStorageType::Numbers, 16, 1e-9, false, true);
        // independentType is read at this point, so a test that needs another type must change the
        // field before it adds the run.
        auto set = new ZDataSet(id, run, ZData::DataParameter::DataGroup::Run, false, independentType,
                                independent, dependent, this);
        AddDataSetToList(set);
        return set;
    }

    static void Append(ZDataSet* set, std::initializer_list<double> times)
    {
        QVector<ZDataValue> x;
        for (double t : times)
            x.append(ZDataValue(t));
        // The dependent values repeat the times, so a value read back tells which time it was
        // appended with: {0, 1, 2} hands over the rows (0, 0), (1, 1) and (2, 2).
        QVector<ZDataValue> y = x;
        set->_AppendDataRange(x, y, true);
    }

    ZDataToken Token(const ExperimentUID& setID = ZData::NullSetID) const
    {
        // Starts from the column's own token and changes only the data set; without an argument
        // the token carries the null set identifier.
        ZDataToken token = GetDataToken();
        token.SetDataSetID(setID);
        return token;
    }

    using ZDataMeasurement::SetCollectingDataSet;

    ZData::IndependentVariableType::Enum independentType = ZData::IndependentVariableType::Time;
    double accuracy = 0.0;
    QMap<ExperimentUID, double> sampleRates;

private:
    ZData::DataSourceType::Enum mType;
};

// The repository as the independent columns see it: the sources by identifier, as data measurements too.
class TimeColumnRepository : public FakeRepository
{
public:
    ZData::IDataMeasurement* GetDataMeasurement(const ExperimentUID& id) const override
    {
        // The result is null both for an unknown identifier and for a source that is no data
        // measurement.
        return dynamic_cast<ZData::IDataMeasurement*>(sources.value(id));
    }
    // Only the address is kept, so the source must outlive its use through the repository.
    void Add(ZData::IDataSource& source) { sources.insert(source.GetDataSourceID(), &source); }
};

// Storage folder, repository and run-parameter manager of a test.
class TimeColumnFixture : public StorageTestFolder
{
protected:
    void SetUp() override
    {
        StorageTestFolder::SetUp();
        ZDataValue::InitializeEnvironment();
        ZDataParameterManager::Start();
    }
    void TearDown() override
    {
        // Tears down in the reverse order of SetUp: the manager stops while the staging folder is
        // still there.
        ZDataParameterManager::Stop();
        StorageTestFolder::TearDown();
    }

    // Marks a run of the given data set as recorded in the given mode.
    static void SetRunMode(const ExperimentUID& setID, unsigned int run, ZData::RecordingMode::Enum mode)
    {
        ZDataParameterManager* parameters = ZDataParameterManager::Instance();
        // The parameter set is created on first use only, so marking a second run of the same data
        // set adds to the parameters already held.
        if (!parameters->RunParameterSetExists(setID))
            parameters->CreateRunParameterSet(setID);
        parameters->_SetRunParameterValue(setID, ZData::DataParameter::RunNumber, run, true);
        parameters->_SetRunParameterValue(setID, ZData::DataParameter::RecordingMode, static_cast<int>(mode),
                                          true);
    }

    static QVector<double> Times(ZDataSet* set)
    {
        // A null set gives an empty list, the same answer as a set without rows.
        QVector<double> times;
        if (set == nullptr)
            return times;
        const unsigned int size = set->GetDataSizeFullAccess();
        for (unsigned int i = 0; i < size; ++i)
        {
            ZDataValue v;
            set->GetIndependentValueAtIndexFullAccess(i, v);
            times.append(v.GetValue());
        }
        return times;
    }

    TimeColumnRepository repository;
};
} // namespace KavriTest
