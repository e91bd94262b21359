/*
 * Checks how a wireless interface turns a position, the current date and a WMM.COF model file into
 * a magnetic declination, and which sensor receives it. The fixture points the common resource
 * path at a temporary folder, so a test decides whether a model is there and what it contains. It
 * then plugs sensors into channels, calls HandleMagneticDeclination and reads the constant of the
 * Declination measurement. The resource path and the time zone are static state, so SetUp saves
 * both and TearDown puts them back.
 */
#include "BLEInterface.h"
#include "KavriInterfaceChannel.h"
#include "KavriMeasurement.h"
#include "SensorTestSupport.h"
#include "SourcePath.h"
#include "WorldMagneticModel.h"
#include "ZDateTime.h"
#include "ZModuleInstance.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cmath>
#include <gtest/gtest.h>

namespace
{
// Collects what is logged while it lives.
class DeclinationLog
{
public:
    // Qt's message handler is a plain function pointer for the whole process, which is why the
    // collected lines and the previous handler are static. Instances must not overlap, because a
    // second one would save this class's handler as the previous one.
    DeclinationLog() { sPrevious = qInstallMessageHandler(&DeclinationLog::Handle); }
    ~DeclinationLog() { qInstallMessageHandler(sPrevious); }
    QStringList lines() const { return sLines; }

private:
    // Text is collected but not passed on to the previous handler, so it is not printed while the
    // object lives.
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& text) { sLines.append(text); }
    static QtMessageHandler sPrevious;
    // The list is kept from one instance to the next, so the newest message is the last entry.
    static QStringList sLines;
};
QtMessageHandler DeclinationLog::sPrevious = nullptr;
QStringList DeclinationLog::sLines;

// Compared in full with the logged line, so the wording, spacing and spelling must match the
// interface's message exactly.
const char kDeclinationNotFound[] = "WMM.COF not found.  Magnetic Declenation can not be found.";
const char kDeclinationNoModel[] = "Magnetic model not loaded or timed magnetic model can't allocate memory.";
// Degrees, with west negative. HandleMagneticDeclination takes longitude first, while FieldAt
// takes latitude first.
constexpr double kMinneapolisLatitude = 45;
constexpr double kMinneapolisLongitude = -93;

// The weather device with the catalogue's position and magnetic-field sensors, and a resource folder of
// the test's own.
class DeclinationFixture : public KavriSensorTest::SensorFixture
{
protected:
    // The shipped catalogue is loaded before the device is added, since the sensors plugged in
    // later are described there.
    void SetUp() override
    {
        SensorFixture::SetUp();
        UseShippedCatalogue();
        mOldCommon = ZModuleInstance::GetCommonResourcePath();
        ASSERT_TRUE(mResources.isValid());
        ZModuleInstance::SetCommonResourcePath(mResources.path());
        mOldZone = ZDateTime::sTimeZone;
        iface = AddWireless(BLEInterface::kMagnetometerType, false);
        ASSERT_GE(iface->GetChannels().size(), 2u);
    }
    void TearDown() override
    {
        ZDateTime::sTimeZone = mOldZone;
        ZModuleInstance::SetCommonResourcePath(mOldCommon);
        SensorFixture::TearDown();
    }

    // The QFile closes when the function returns, so the text is on disk before the interface
    // reads it. Opening for writing replaces a model installed earlier.
    void InstallModel(const QByteArray& text)
    {
        ASSERT_TRUE(QDir(mResources.path()).mkpath("WorldMagneticModel"));
        QFile file(mResources.path() + "/WorldMagneticModel/WMM.COF");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    void InstallShippedModel()
    {
        // The source path comes from the test support code, because the interface's common path
        // already points at the temporary folder.
        QFile file(KavriTest::CommonResourcePath() + "/WorldMagneticModel/WMM.COF");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        InstallModel(file.readAll());
    }

    KavriSensor* Plug(int channel, int sensorID)
    {
        // Called through the base class to use its overload that takes a single channel.
        KavriInterface* base = iface;
        return base->AddSensor(iface->GetChannels()[channel], sensorID, false);
    }
    static KavriMeasurement* Declination(KavriSensor* sensor)
    {
        return sensor->FindMeasurementByConstType(KavriMeasurement::ConstantType::Declination);
    }

    BLEInterface* iface = nullptr;

private:
    QTemporaryDir mResources;
    QString mOldCommon;
    QTimeZone mOldZone;
};
} // namespace

TEST_F(DeclinationFixture, MinneapolisInJuly2025GetsMinusPoint3OnTheFirstMagneticFieldSensor)
{
    InstallShippedModel();
    Plug(0, BLEInterface::kPositionSensorID);
    KavriSensor* first = Plug(1, BLEInterface::kMagneticFieldSensorID);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(Declination(first), nullptr);
    // Late on 1 July in UTC is already 2 July in the configured zone.
    ZDateTime::sTimeZone = QTimeZone(14 * 3600);
    // The zone is 14 hours ahead, so 23:00 on 1 July becomes 13:00 on 2 July.
    clock.now = QDateTime(QDate(2025, 7, 1), QTime(23, 0), Qt::UTC);

    iface->HandleMagneticDeclination(kMinneapolisLongitude, kMinneapolisLatitude, 0);

    EXPECT_FALSE(iface->IsDeclinationPending());
    const double value = Declination(first)->GetConstantValue();
    EXPECT_NEAR(value, -0.30, 0.01);
    WorldMagneticModel model;
    ASSERT_EQ(model.Read(KavriTest::CommonResourcePath() + "/WorldMagneticModel/WMM.COF").status,
              WorldMagneticModel::ReadStatus::Ok);
    WorldMagneticModel::FieldElements july2, july1;
    ASSERT_TRUE(model.FieldAt(kMinneapolisLatitude, kMinneapolisLongitude, 0,
                              WorldMagneticModel::DecimalYear(QDate(2025, 7, 2)), july2));
    ASSERT_TRUE(model.FieldAt(kMinneapolisLatitude, kMinneapolisLongitude, 0,
                              WorldMagneticModel::DecimalYear(QDate(2025, 7, 1)), july1));
    // Makes sure the two dates differ by more than the 1e-9 allowed below. Otherwise the last
    // check could not tell which day was used.
    ASSERT_GT(std::fabs(july2.declination - july1.declination), 1e-5);
    EXPECT_NEAR(value, july2.declination, 1e-9);
}

TEST_F(DeclinationFixture, MissingOrEmptyModelLogsAndSetsNothing)
{
    KavriSensor* sensor = Plug(1, BLEInterface::kMagneticFieldSensorID);
    ASSERT_NE(sensor, nullptr);
    const double before = Declination(sensor)->GetConstantValue();
    // The order matters: a file installed for one row stays in the folder, so the row without a
    // file must come first. A term that is not a number gives the same message as a missing file,
    // while a readable model without terms gives the other one.
    const struct
    {
        const char* what;
        QByteArray file; // empty: no file
        const char* line;
    } cases[] = {
        {"no file", QByteArray(), kDeclinationNotFound},
        {"malformed", "2025.0 WMM-2025 11/13/2024\n1 0 x 0 0 0\n9999\n", kDeclinationNotFound},
        {"no terms", "2025.0 WMM-2025 11/13/2024\n9999\n", kDeclinationNoModel},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (!c.file.isEmpty())
            InstallModel(c.file);
        DeclinationLog log;
        iface->HandleMagneticDeclination(kMinneapolisLongitude, kMinneapolisLatitude, 0);
        ASSERT_FALSE(log.lines().isEmpty());
        EXPECT_EQ(log.lines().last(), QString::fromLatin1(c.line));
        EXPECT_EQ(Declination(sensor)->GetConstantValue(), before);
        EXPECT_FALSE(iface->IsDeclinationPending());
    }
}

TEST_F(DeclinationFixture, TheFirstChannelWithAMagneticFieldSensorReceivesIt)
{
    InstallShippedModel();
    clock.now = QDateTime(QDate(2025, 7, 2), QTime(12, 0));
    // Channel 0 without a sensor is passed over.
    KavriSensor* second = Plug(1, BLEInterface::kMagneticFieldSensorID);
    ASSERT_NE(second, nullptr);
    iface->HandleMagneticDeclination(kMinneapolisLongitude, kMinneapolisLatitude, 0.25);
    const double minneapolis = Declination(second)->GetConstantValue();
    EXPECT_NEAR(minneapolis, -0.30, 0.01);

    // With a magnetic-field sensor on channel 0 too, only that one is set.
    KavriSensor* first = Plug(0, BLEInterface::kMagneticFieldSensorID);
    ASSERT_NE(first, nullptr);
    // This far southern position gives 68.8, nowhere near the earlier -0.30, so a value written to
    // the wrong sensor would stand out.
    iface->HandleMagneticDeclination(-120, -80, 0);
    EXPECT_NEAR(Declination(first)->GetConstantValue(), 68.8, 0.1);
    EXPECT_EQ(Declination(second)->GetConstantValue(), minneapolis);
}
