#pragma once
#include "AdapterTestSupport.h"
#include "ArchiveTestSupport.h"
#include "IExperimentSettings.h"
#include "RecordingRoadSupport.h"
#include "RepositoryRunFixture.h"
#include "SensorTestSupport.h"
#include "SourcePath.h"
#include "ZDataSet.h"
#include "ZNamespaceFactory.h"
#include "ZSensorMeasurement.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace ExportTest
{
constexpr int kCartPositionSensor = 2027; // group 9
constexpr int kTemperatureSensor = 200;   // group 3
constexpr int kGateTimingSensor = 21001;  // a photogate timer, listed in group 3 below
constexpr int kUngroupedSensor = 1130;    // in neither group

// A device interface with one plug-detect channel on which its connection poll reports a sensor, so
// that the hardware manager announces it and the repository makes its columns.
class ExportPlugInterface : public KavriSensorTest::FeedingInterface
{
public:
    explicit ExportPlugInterface(IInterfaceHardware* hardware) : FeedingInterface(hardware)
    {
        auto* channel = new KavriInterfaceChannel(this);
        channel->SetPlugDetect(true);
        channel->SetChannelType(Vorlan::ChannelType::VexoDigital);
        AppendChannel(channel);
    }
    KavriSensor* Report(int sensorID)
    {
        GetChannels()[0]->SetSensorDetected(true);
        bool queried = false;
        OnAutoDetectSensorAdded(0, sensorID, queried, false);
        return GetChannels()[0]->GetKavriSensor();
    }
};

// Python's reading of an exported archive (inspect_export.py).
inline QJsonObject InspectArchive(const QString& archive)
{
    QByteArray output;
    const int code = KavriTest::RunProgram(
        KavriTest::Python(),
        {KavriTest::SourcePath("KavriLibs/_KavriExperimentFileLib/Tests/Exports/inspect_export.py"), archive},
        &output);
    EXPECT_EQ(code, 0) << output.constData();
    return QJsonDocument::fromJson(output).object();
}

// The real hardware manager, repository and experiment control, with the shipped catalogue in which a
// photogate timer also stands in group 3; the cache, the staging folder and the targets lie in folders
// of the test.
class ExportFixture : public KavriSensorTest::RepositoryRunFixture<KavriSensorTest::SensorFixture>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cache.isValid());
        mOldCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
        formats = std::make_unique<KavriTest::ApplicationNumberFormats>();
        // The texts the application takes from its English string table.
        mENotation = ZNumberFormatter::mScientificENotationFormat;
        mNegativeSign = ZNumberFormatter::mNegativeSign;
        ZNumberFormatter::mScientificENotationFormat = QStringLiteral("%1E%2");
        ZNumberFormatter::mNegativeSign = QStringLiteral("-");
        Namespaces::ZNamespaceFactory::FreeInstance();
        Namespaces::ZNamespaceFactory::sInstance = new RecordingRoad::RoadNameFactory();
        Namespaces::ZNumberedObjectID::Reset();
        RepositoryRunFixture::SetUp();
        UseExportCatalogue();
        control = RecordingRoad::RoadExperimentControl::Install();
        control->Startup();
        settings = control->CreateSettings(1, false);
        ASSERT_EQ(control->SetCurrentSettings(1), ExperimentControls::Error::Ok);
        settings->SetRecordingMode(ZData::RecordingMode::Continuous);
        settings->SetCommonSamplingRate(SamplingRate(0.05, ZData::UnitType::Seconds));
        ASSERT_TRUE(output.isValid());
    }
    void TearDown() override
    {
        if (control != nullptr)
            control->Shutdown();
        RepositoryRunFixture::TearDown();
        Namespaces::ZNumberedObjectID::Reset();
        Namespaces::ZNamespaceFactory::FreeInstance();
        qputenv("XDG_CACHE_HOME", mOldCache);
        ZNumberFormatter::mScientificENotationFormat = mENotation;
        ZNumberFormatter::mNegativeSign = mNegativeSign;
        formats.reset();
    }

    // The shipped catalogue, with a photogate timer in group 3 and `edit` applied to its text.
    void UseExportCatalogue(const std::function<void(QByteArray&)>& edit = {})
    {
        QFile file(KavriTest::SourcePath("Resources/Sensors/datasheets.xml"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        const QByteArray group3 = "<Group ID=\"3\" SensorIDs=\"";
        ASSERT_TRUE(text.contains(group3));
        text.replace(group3, group3 + QByteArray::number(kGateTimingSensor) + ',');
        if (edit)
            edit(text);
        UseCatalogue(text);
    }

    static QString CacheFolder() { return QStandardPaths::writableLocation(QStandardPaths::CacheLocation); }

    KavriSensor* PlugSensor(int sensorID)
    {
        auto* iface = new ExportPlugInterface(hardware);
        hardware->AddInterface(iface);
        KavriSensor* sensor = iface->Report(sensorID);
        EXPECT_NE(sensor, nullptr) << sensorID;
        interfaces[sensorID] = iface;
        return sensor;
    }

    ZSensorMeasurement* Column(KavriSensor* sensor, int measurementID)
    {
        KavriMeasurement* measurement = sensor->FindMeasurement(measurementID);
        return measurement == nullptr
                   ? nullptr
                   : dynamic_cast<ZSensorMeasurement*>(repo->FindDataSource(measurement->GetEUID()));
    }

    // Records one run: each plugged sensor's interface hands on its queued records, then the run stops.
    bool RecordRun(const std::map<int, QByteArray>& records)
    {
        Namespaces::ZNumberedObjectID run;
        if (!control->StartRecording(run) || control->GetState() != ExperimentControls::State::Recording)
            return false;
        for (const auto& entry : records)
            interfaces[entry.first]->pending << entry.second;
        for (int poll = 0; poll < 4; ++poll)
            hardware->PollForData();
        control->StopActivity();
        return control->GetState() == ExperimentControls::State::Idle;
    }

    QString Target(const QString& name) const { return output.path() + QLatin1Char('/') + name; }

    RecordingRoad::RoadExperimentControl* control = nullptr;
    ExperimentControls::IExperimentSettings* settings = nullptr;
    std::map<int, ExportPlugInterface*> interfaces;
    QTemporaryDir output;
    QTemporaryDir cache;
    std::unique_ptr<KavriTest::ApplicationNumberFormats> formats;

private:
    QByteArray mOldCache;
    QString mENotation;
    QString mNegativeSign;
};
} // namespace ExportTest
