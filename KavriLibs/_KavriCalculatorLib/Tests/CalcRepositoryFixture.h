/*
 * Sets up an end-to-end environment for calculator tests: a small unit catalog, two simulated
 * position sensors bound to repository columns, a constant, and the calculation manager on top.
 * SetUp builds these from the bottom up and TearDown takes them down from the top. A test then
 * calls Record to push samples through the simulated hardware as a finished run, and ColumnValues
 * to read back what the repository stored for it.
 */
#pragma once
#include "RunningRepositoryFixture.h"
#include "ZCalcManager.h"
#include "ZDataConstants.h"
#include "ZDataSet.h"
#include "ZDataToken.h"
#include "ZSensorMeasurement.h"
#include "ZUnitManager.h"
#include "_ThreadWithMessageQueueQT.h"
#include <QDomDocument>
#include <QVector>
#include <gtest/gtest.h>
#include <vector>

namespace CalcTest
{
// The started repository with one sensor's two position columns in metres and an experimental constant,
// and the calculation manager started over it as the application does.
class CalcRepositoryFixture : public KavriTest::RunningRepositoryFixture
{
protected:
    void SetUp() override
    {
        RunningRepositoryFixture::SetUp();
        // Calculation threads post their completions to this thread's queue, as to the program's main thread.
        mainQueue.AdoptThread(QThread::currentThread());
        QDomDocument units;
        // A failed ASSERT returns from SetUp at once, so the steps below, the manager's start
        // among them, are skipped and the test body does not run.
        ASSERT_TRUE(units.setContent(QStringLiteral(
            "<Catalog><Units>"
            "<UnitGroup ID=\"1\"><Unit ID=\"0\" Tag=\"s\" Scale=\"1\" Offset=\"0\"/></UnitGroup>"
            "<UnitGroup ID=\"5\"><Unit ID=\"0\" Tag=\"m\" Scale=\"1\" Offset=\"0\"/>"
            "<Unit ID=\"1\" Tag=\"cm\" Scale=\"100\" Offset=\"0\"/></UnitGroup>"
            "<UnitGroup ID=\"9\"><Unit ID=\"0\" Tag=\"m/s\" Scale=\"1\" Offset=\"0\"/></UnitGroup>"
            "</Units></Catalog>")));
        ZUnitManager::Reset();
        ZUnitManager::Initialize(units.documentElement());
        mHardware->sensors = {&sensor};
        for (int i = 0; i < 2; ++i)
        {
            // An identifier fixed by a derived fixture is kept, so expressions can name the column
            // in advance; a null one is replaced by a fresh one.
            hardware[i].euid = columnIDs[i].IsNull() ? ExperimentUID(QUuid::createUuid()) : columnIDs[i];
            hardware[i].name = columnNames[i];
            hardware[i].measurementID = i + 1;
            hardware[i].unit = ZData::UnitType::Meters;
            hardware[i].defaultUnit = ZData::UnitType::Meters;
            columns[i] = BindSensorMeasurement(hardware[i], sensor);
        }
        constant =
            repo->AddExperimentalConstant(QStringLiteral("g"), ZDataValue(9.8), true).GetDataSourceID();
        // Started last, when the repository already holds both columns and the constant.
        ZCalcManager::Start(repo);
        ZCalcManager::Instance()->Reset();
    }
    void TearDown() override
    {
        // The manager was started over the repository, so it stops before the base class takes the
        // repository down.
        ZCalcManager::Stop();
        RunningRepositoryFixture::TearDown();
        ZUnitManager::Reset();
    }

    // One run of the two columns, sampled every 0.1 s.
    ExperimentUID Record(unsigned int run, const QString& name, const std::vector<double>& first,
                         const std::vector<double>& second)
    {
        repo->StartCollectingRunData(ZData::DataParameter::DataGroup::Run, run, name,
                                     ZData::RecordingMode::Continuous, 0.0, false, ZData::MaxTimeValue);
        // Taken while the run is still being collected; the caller needs it to name the run's data
        // set.
        const ExperimentUID set = repo->GetRunParameterSetID();
        const std::vector<double>* values[2] = {&first, &second};
        for (int i = 0; i < 2; ++i)
        {
            std::vector<ZPointEx<double>> points;
            // Row 3 gets time 0.3. The two columns may differ in length, as each is delivered by
            // its own row count.
            for (size_t row = 0; row < values[i]->size(); ++row)
                points.push_back({0.1 * double(row), (*values[i])[row]});
            hardware[i].Deliver(points);
        }
        repo->StopCollectingRunData();
        return set;
    }

    // A column's values in one run.
    QVector<ZDataValue> ColumnValues(int column, unsigned int run) const
    {
        QVector<ZDataValue> values;
        ZDataSet* set = columns[column]->GetDataSet(ZData::DataParameter::DataGroup::Run, run);
        // A column without a data set for the run gives an empty vector.
        for (unsigned int row = 0; set && row < set->GetDataSize(); ++row)
        {
            ZDataValue value;
            set->GetDataAtIndex(row, value);
            values.append(value);
        }
        return values;
    }

    // A derived fixture may name the two columns and fix their identifiers before SetUp.
    QString columnNames[2] = {QStringLiteral("Position 1"), QStringLiteral("Position 2")};
    ExperimentUID columnIDs[2];
    _ThreadWithMessageQueueQT mainQueue;
    KavriTest::FakeManagedSensor sensor;
    KavriTest::FakeMeasurement hardware[2];
    ZSensorMeasurement* columns[2] = {nullptr, nullptr};
    ExperimentUID constant;
};
} // namespace CalcTest
