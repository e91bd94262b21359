/*
 * Checks a spectrometer interface's settings and calibration files with no device attached. The
 * fixture supplies a temporary staging folder and a new interface. File tests write bytes below
 * that folder, open an XML element naming the file and then ask which spectra the interface holds.
 * One test pins the format by size and SHA-256; the others depend on it, because they build their
 * input with the same CalibrationBytes function.
 */
#include "IWorkspace.h"
#include "SpectrometerInterface.h"
#include "ZModuleInstance.h"
#include "ZProgressTask.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Figures printed by gen_spectrometer_calibration.py for its pattern of 1,024 pixels.
constexpr int kSpecCalPixels = 1024;
// Eight header bytes plus three 8-byte doubles for each pixel: 8 + 24 * 1024 = 24584.
constexpr qint64 kSpecCalFileSize = 24584;
// Covers the whole file, so a changed byte order, field order or rounding shows up here.
const char* const kSpecCalSha256 = "8185a75a7ba8c11483d88268a9350ba3c57992b07018fb15296c6134aafea78b";

struct SpecCalPattern
{
    QVector<double> reference;
    QVector<double> dark;
    QVector<double> wavelengths;
};

// Pixel 1023 gets 50 + 10.23 = 60.23, 1 + 1.023 = 2.023 and 350 + 511.5 = 861.5.
SpecCalPattern MakeSpecCalPattern(int n)
{
    SpecCalPattern p;
    for (int i = 0; i < n; ++i)
    {
        // These doubles must match the script's bit for bit. Writing i * 0.01 for i / 100.0 may
        // round differently and change the hash.
        p.reference.append(50.0 + i / 100.0);
        p.dark.append(1.0 + i / 1000.0);
        p.wavelengths.append(350.0 + 0.5 * i);
    }
    return p;
}

QByteArray SpecCalBytes(int n)
{
    const SpecCalPattern p = MakeSpecCalPattern(n);
    return SpectrometerInterface::CalibrationBytes(p.reference, p.dark, p.wavelengths);
}

// Counts the progress calls, so a test can see that a started task was also completed.
class SpecCalWorkspace : public IWorkspace
{
public:
    void TaskStarted(ZProgressTask*) override { ++started; }
    void TaskUpdated(ZProgressTask*) override { ++updated; }
    void TaskCompleted(ZProgressTask*) override { ++completed; }
    int started = 0;
    int updated = 0;
    int completed = 0;
};

class SpectrometerSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mStaging.isValid());
        // The path must be set before the subdirectories are created below it; the tests rely on
        // the data folder being there.
        ZModuleInstance::SetExperimentStagingPath(QDir(mStaging.path()));
        ZModuleInstance::CreateStagingSubDirectories();
        mInterface = std::make_unique<SpectrometerInterface>(ZData::InterfaceType::ThirdPartySpectrometer);
    }

    QString DataPath(const QString& name) const { return mStaging.path() + QStringLiteral("/data/") + name; }

    // WriteOnly truncates an existing file, so a loop can reuse a name. Writing no bytes counts as
    // success (0 == 0), which the empty row of the malformed files needs. The file is closed on
    // return.
    static bool WriteBytes(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    // Opens an interface element whose calibration child names the given file.
    bool OpenWithFile(SpectrometerInterface& target, const QString& fileName)
    {
        // The name goes in unchecked, so that tests can pass bad ones. They judge by the spectra
        // held afterwards, not by the returned value.
        QDomDocument doc;
        QDomElement element = doc.createElement("Interface");
        element.setAttribute("SerialNumber", "SN-0042");
        QDomElement child = doc.createElement("SpectrometerCal");
        child.setAttribute("FileName", fileName);
        element.appendChild(child);
        doc.appendChild(element);
        return target.Open(element);
    }

    // Declared before the interface and so destroyed after it: the folder is removed only once the
    // interface is gone.
    QTemporaryDir mStaging;
    std::unique_ptr<SpectrometerInterface> mInterface;
};

// Requests out of range are clamped and still answer true: 0 and -3 become 1, 30 becomes 25.
TEST_F(SpectrometerSettingsTest, AveragingIsKeptFromOneToTwentyFive)
{
    const struct
    {
        int asked;
        int kept;
    } rows[] = {{0, 1}, {-3, 1}, {1, 1}, {4, 4}, {25, 25}, {30, 25}};
    for (const auto& row : rows)
    {
        EXPECT_TRUE(mInterface->SetAveraging(row.asked));
        EXPECT_EQ(mInterface->GetAveraging(), row.kept) << row.asked;
    }
}

TEST_F(SpectrometerSettingsTest, SettingsAreKeptAndLampsOutsideTheSevenAreRefused)
{
    EXPECT_TRUE(mInterface->SetIntegrationTime(120000));
    EXPECT_EQ(mInterface->GetIntegrationTime(), 120000);
    EXPECT_TRUE(mInterface->SetBoxcarWidth(3));
    EXPECT_EQ(mInterface->GetBoxcarWidth(), 3);
    EXPECT_TRUE(mInterface->SetStoredFlag(true));
    EXPECT_TRUE(mInterface->GetStoredFlag());
    // The fraction is cut off, not rounded: 2850.7 is kept as 2850.
    EXPECT_TRUE(mInterface->SetColorTemperature(2850.7));
    EXPECT_EQ(mInterface->GetColorTemperature(), 2850.0);
    // Zero kelvin would make the curve no number; the temperature stays.
    EXPECT_FALSE(mInterface->SetColorTemperature(0.0));
    EXPECT_EQ(mInterface->GetColorTemperature(), 2850.0);

    // Without a device the lamp command fails, but the state is kept for the next connection.
    mInterface->SetLampState(6, true);
    // Valid lamp indexes are 0 to 6. Outside them the setters answer false and the getter reports
    // the lamp as off.
    EXPECT_TRUE(mInterface->GetLampState(6));
    EXPECT_FALSE(mInterface->GetLampState(0));
    EXPECT_FALSE(mInterface->SetLampState(7, true));
    EXPECT_FALSE(mInterface->SetLampState(-1, true));
    EXPECT_FALSE(mInterface->SetLampIntensity(7, 10));
    EXPECT_FALSE(mInterface->GetLampState(7));
    EXPECT_FALSE(mInterface->GetLampState(-1));

    // A wavelength with no table to place it in leaves the time series off.
    EXPECT_FALSE(mInterface->SetTimeAcquisitionWavelength(600.0));
    EXPECT_EQ(mInterface->GetTimeAcquisitionWavelength(), 600.0);
    EXPECT_TRUE(mInterface->SetTimeAcquisitionBandwidth(10.0));
    EXPECT_EQ(mInterface->GetTimeAcquisitionBandwidth(), 10.0);
}

TEST_F(SpectrometerSettingsTest, CalibrationBytesMatchThePythonStructFile)
{
    const QByteArray bytes = SpecCalBytes(kSpecCalPixels);
    EXPECT_EQ(bytes.size(), kSpecCalFileSize);
    EXPECT_EQ(bytes.size(), 24 * kSpecCalPixels + 8);
    EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(),
              QByteArray(kSpecCalSha256));
    // Dark has two values here against three in the others; unequal lengths give an empty array
    // instead of a file with shifted data.
    const SpecCalPattern p = MakeSpecCalPattern(3);
    EXPECT_TRUE(SpectrometerInterface::CalibrationBytes(p.reference, p.dark.mid(1), p.wavelengths).isEmpty());
}

TEST_F(SpectrometerSettingsTest, OpenReadsReferenceAndDarkFromTheDocumentsFile)
{
    ASSERT_TRUE(WriteBytes(DataPath("SpecCal_0000000a_7.tmp"), SpecCalBytes(kSpecCalPixels)));
    OpenWithFile(*mInterface, "data/SpecCal_0000000a_7.tmp");
    EXPECT_TRUE(mInterface->HasReference());
    EXPECT_TRUE(mInterface->HasDark());
    EXPECT_EQ(mInterface->GetSerialNumber(), "SN-0042");

    EXPECT_TRUE(mInterface->ClearCalibration());
    EXPECT_FALSE(mInterface->HasReference());
    EXPECT_FALSE(mInterface->HasDark());
}

TEST_F(SpectrometerSettingsTest, ReadCalibrationTakesTheSpectraAndNotTheWavelengths)
{
    QBuffer buffer;
    buffer.setData(SpecCalBytes(kSpecCalPixels));
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    QVector<double> reference;
    QVector<double> dark;
    ASSERT_TRUE(SpectrometerInterface::ReadCalibration(buffer, reference, dark));
    ASSERT_EQ(reference.size(), kSpecCalPixels);
    ASSERT_EQ(dark.size(), kSpecCalPixels);
    // From the script: reference[1023] and dark[1023].
    EXPECT_EQ(reference[1023], 60.230000000000004);
    EXPECT_EQ(dark[1023], 2.0229999999999997);
    EXPECT_EQ(reference[0], 50.0);
}

TEST_F(SpectrometerSettingsTest, MalformedFilesAreRefusedAndLoseNothing)
{
    // Overwrites the little-endian count at bytes 4 to 7 and leaves the length at 24584, so count
    // and size disagree: 1000 pixels would need 24008 bytes, 5000 would need 120008.
    auto withCount = [](quint32 n)
    {
        QByteArray bytes = SpecCalBytes(kSpecCalPixels);
        const quint32 little = qToLittleEndian(n);
        bytes.replace(4, 4, reinterpret_cast<const char*>(&little), 4);
        return bytes;
    };
    QByteArray badSignature = SpecCalBytes(kSpecCalPixels);
    // Flips the lowest bit of the first byte; count and size stay right, so only the signature can
    // cause the refusal.
    badSignature[0] = char(badSignature[0] ^ 1);
    const struct
    {
        const char* name;
        QByteArray bytes;
    } rows[] = {
        {"count 1,000", withCount(1000)},
        {"count 5,000", withCount(5000)},
        {"count past the file", withCount(4999)},
        {"one byte short", SpecCalBytes(kSpecCalPixels).left(24 * kSpecCalPixels + 7)},
        {"header only", SpecCalBytes(kSpecCalPixels).left(8)},
        {"four bytes", SpecCalBytes(kSpecCalPixels).left(4)},
        {"empty", QByteArray()},
        {"wrong signature", badSignature},
    };
    for (const auto& row : rows)
    {
        QBuffer buffer;
        buffer.setData(row.bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        // Filled beforehand, so that a reader which clears or partly fills its outputs before
        // failing is noticed.
        QVector<double> reference{1.0};
        QVector<double> dark{2.0};
        EXPECT_FALSE(SpectrometerInterface::ReadCalibration(buffer, reference, dark)) << row.name;
        EXPECT_EQ(reference, QVector<double>{1.0}) << row.name;
        EXPECT_EQ(dark, QVector<double>{2.0}) << row.name;

        // Through a document: the spectra of the interface and the file stay as they were.
        auto target = std::make_unique<SpectrometerInterface>(ZData::InterfaceType::ThirdPartySpectrometer);
        // The good file is opened first, so that there are spectra to lose when the malformed one
        // follows.
        ASSERT_TRUE(WriteBytes(DataPath("SpecCal_00000001_1.tmp"), SpecCalBytes(kSpecCalPixels)));
        OpenWithFile(*target, "data/SpecCal_00000001_1.tmp");
        ASSERT_TRUE(target->HasReference());
        ASSERT_TRUE(WriteBytes(DataPath("SpecCal_00000002_1.tmp"), row.bytes));
        OpenWithFile(*target, "data/SpecCal_00000002_1.tmp");
        EXPECT_TRUE(target->HasReference()) << row.name;
        EXPECT_TRUE(target->HasDark()) << row.name;
        QFile kept(DataPath("SpecCal_00000002_1.tmp"));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), row.bytes) << row.name;
    }
}

// Good bytes lie in the staging root, in a subfolder, under another name and outside the staging
// folder, so in those cases a refusal comes from the path, not from the contents.
// SpecCal_00000003_1.tmp has an acceptable name but is a link to the outside file.
TEST_F(SpectrometerSettingsTest, OnlyCalibrationNamesInsideTheDataFolderAreOpened)
{
    // A good file wherever a document's name might lead.
    const QByteArray good = SpecCalBytes(kSpecCalPixels);
    ASSERT_TRUE(WriteBytes(mStaging.path() + "/SpecCal_00000001_1.tmp", good));
    ASSERT_TRUE(QDir(mStaging.path()).mkpath("data/sub"));
    ASSERT_TRUE(WriteBytes(DataPath("sub/SpecCal_00000001_1.tmp"), good));
    ASSERT_TRUE(WriteBytes(DataPath("other.tmp"), good));
    QTemporaryDir outside;
    ASSERT_TRUE(WriteBytes(outside.path() + "/SpecCal_00000001_1.tmp", good));
    ASSERT_TRUE(QFile::link(outside.path() + "/SpecCal_00000001_1.tmp", DataPath("SpecCal_00000003_1.tmp")));

    const QString names[] = {
        "SpecCal_00000001_1.tmp",
        "/" + outside.path() + "/SpecCal_00000001_1.tmp",
        outside.path() + "/SpecCal_00000001_1.tmp",
        "data/../SpecCal_00000001_1.tmp",
        "data/sub/SpecCal_00000001_1.tmp",
        "data/other.tmp",
        "data/SpecCal_00000003_1.tmp",
        "data/SpecCal_00000001_1.tmp\n",
        "data/SpecCal_zz_1.tmp",
        "images/SpecCal_00000001_1.tmp",
    };
    for (const QString& name : names)
    {
        // A new interface for each name, so that spectra loaded through one name cannot show up
        // under the next.
        auto target = std::make_unique<SpectrometerInterface>(ZData::InterfaceType::ThirdPartySpectrometer);
        OpenWithFile(*target, name);
        EXPECT_FALSE(target->HasReference()) << name.toStdString();
        EXPECT_FALSE(target->HasDark()) << name.toStdString();
    }
    // This check looks at the name alone: neither file exists in this test. The middle part may
    // have 8 or 16 hexadecimal digits.
    EXPECT_TRUE(SpectrometerInterface::IsCalibrationFileName("data/SpecCal_00000001_1.tmp"));
    EXPECT_TRUE(SpectrometerInterface::IsCalibrationFileName("data/SpecCal_7f3a9c00e1d2b450_12.tmp"));
}

TEST_F(SpectrometerSettingsTest, ADataFolderThatIsALinkIsNotFollowed)
{
    QTemporaryDir outside;
    ASSERT_TRUE(WriteBytes(outside.path() + "/SpecCal_00000001_1.tmp", SpecCalBytes(kSpecCalPixels)));
    // rmdir removes only an empty folder, so this must come before anything is written to data.
    // The link then takes its place, with a good file reachable through it.
    ASSERT_TRUE(QDir(mStaging.path()).rmdir("data"));
    ASSERT_TRUE(QFile::link(outside.path(), mStaging.path() + "/data"));
    OpenWithFile(*mInterface, "data/SpecCal_00000001_1.tmp");
    EXPECT_FALSE(mInterface->HasReference());
}

TEST_F(SpectrometerSettingsTest, SaveWithoutSpectraWritesTheSerialNumberAndNoFile)
{
    ASSERT_TRUE(WriteBytes(DataPath("SpecCal_00000001_1.tmp"), SpecCalBytes(kSpecCalPixels)));
    // Wavelengths come only from a device, so the opened spectra alone make no file.
    OpenWithFile(*mInterface, "data/SpecCal_00000001_1.tmp");
    QDomDocument doc;
    QDomElement element = doc.createElement("Interface");
    doc.appendChild(element);
    EXPECT_TRUE(mInterface->Save(element));
    EXPECT_EQ(element.attribute("SerialNumber"), "SN-0042");
    EXPECT_TRUE(element.firstChildElement("SpectrometerCal").isNull());
    // The one file is the one written above; Save added none.
    EXPECT_EQ(QDir(mStaging.path() + "/data").entryList(QDir::Files).size(), 1);
}

TEST_F(SpectrometerSettingsTest, AutoIntegrationTimeWithoutSpectraFailsAndCompletesItsProgress)
{
    SpecCalWorkspace workspace;
    // Progress reaches the counters through this static pointer. It must be cleared before the
    // local workspace goes out of scope, and EXPECT_FALSE lets a failing test run on to that line,
    // where an ASSERT would return early.
    IWorkspace::sInstance = &workspace;
    EXPECT_FALSE(mInterface->AutoSetIntegrationTime());
    IWorkspace::sInstance = nullptr;
    EXPECT_EQ(workspace.started, 1);
    EXPECT_EQ(workspace.completed, 1);
    EXPECT_FALSE(mInterface->IsSampling());
}
} // namespace
