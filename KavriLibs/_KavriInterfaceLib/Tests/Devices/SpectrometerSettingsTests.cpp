/*
 * Checks the settings of SpectrometerInterface, its calibration file and the way both travel
 * through a saved document. The spectra lie in a file in the staging folder's data directory, and
 * the document holds just that file's relative name in a SpectrometerCal element, which Save
 * writes and Open follows. The first fixture has no hardware and feeds Open with prepared files;
 * the second connects a simulated device to record, save and reopen real spectra. Tests that watch
 * progress set the global IWorkspace::sInstance and must reset it before their local workspace
 * goes away.
 */
#include "ErrorEventArgs.h"
#include "IWorkspace.h"
#include "ProgressCancelException.h"
#include "RecordingUsbHandler.h"
#include "SensorTestSupport.h"
#include "SimulatedSpectrometer.h"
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

#include <cmath>
#include <memory>

namespace
{
// Figures printed by gen_spectrometer_calibration.py for its pattern of 1,024 pixels.
constexpr int kSpecCalPixels = 1024;
// An 8-byte header and three arrays of 8-byte doubles: 8 + 3 * 8 * 1024 = 24584.
constexpr qint64 kSpecCalFileSize = 24584;
// Covers every byte of the file, so a change to the pattern or to the layout needs a new hash from
// the script.
const char* const kSpecCalSha256 = "8185a75a7ba8c11483d88268a9350ba3c57992b07018fb15296c6134aafea78b";

struct SpecCalPattern
{
    QVector<double> reference;
    QVector<double> dark;
    QVector<double> wavelengths;
};

SpecCalPattern MakeSpecCalPattern(int n)
{
    SpecCalPattern p;
    for (int i = 0; i < n; ++i)
    {
        // Keep the divisions as they are: i * 0.01 can round differently from i / 100.0, and the
        // hash and the exact comparisons below depend on the last bit.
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

// Counts the progress calls made through IWorkspace::sInstance and can cancel the task from inside
// an update.
class SpecCalWorkspace : public IWorkspace
{
public:
    void TaskStarted(ZProgressTask*) override { ++started; }
    void TaskUpdated(ZProgressTask*) override
    {
        // The counter goes up before the comparison, so cancelAt = 3 throws on the third update
        // and the default 0 never matches.
        if (++updated == cancelAt)
            throw ProgressCancelException();
    }
    void TaskCompleted(ZProgressTask*) override { ++completed; }
    int started = 0;
    int updated = 0;
    int completed = 0;
    int cancelAt = 0;
};

class SpectrometerSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mStaging.isValid());
        // The path has to be set before the subdirectories are created, because the tests write
        // straight into its data folder.
        ZModuleInstance::SetExperimentStagingPath(QDir(mStaging.path()));
        ZModuleInstance::CreateStagingSubDirectories();
        // The null hardware keeps these tests to what the interface does without a device.
        mInterface =
            std::make_unique<SpectrometerInterface>(nullptr, ZData::InterfaceType::ThirdPartySpectrometer);
    }

    // Absolute path for writing files; a document names the same file relative to the staging
    // folder, as data/ and the name.
    QString DataPath(const QString& name) const { return mStaging.path() + QStringLiteral("/data/") + name; }

    // A partial write counts as a failure. An empty array succeeds, since 0 bytes written equals a
    // size of 0, and the malformed-file test relies on that for its empty row.
    static bool WriteBytes(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    // Opens an interface element whose calibration child names the given file.
    bool OpenWithFile(SpectrometerInterface& target, const QString& fileName)
    {
        // Builds the smallest element that Open needs for a calibration. The tests ignore the
        // returned bool and look at HasReference and HasDark, which show whether the file was
        // really taken.
        QDomDocument doc;
        QDomElement element = doc.createElement("Interface");
        element.setAttribute("SerialNumber", "SN-0042");
        QDomElement child = doc.createElement("SpectrometerCal");
        child.setAttribute("FileName", fileName);
        element.appendChild(child);
        doc.appendChild(element);
        return target.Open(element);
    }

    QTemporaryDir mStaging;
    std::unique_ptr<SpectrometerInterface> mInterface;
};

TEST_F(SpectrometerSettingsTest, AveragingIsKeptFromOneToTwentyFive)
{
    // Values outside the range are moved to the nearer limit and not refused: -3 becomes 1, 30
    // becomes 25, and the setter still returns true.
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
    EXPECT_TRUE(mInterface->SetColorTemperature(2850.7));
    // The fraction is cut off, not rounded: 2850.7 reads back as 2850.
    EXPECT_EQ(mInterface->GetColorTemperature(), 2850.0);
    // A temperature the stored integer cannot hold is refused; the temperature stays.
    EXPECT_FALSE(mInterface->SetColorTemperature(std::nan("")));
    EXPECT_FALSE(mInterface->SetColorTemperature(1e12));
    EXPECT_EQ(mInterface->GetColorTemperature(), 2850.0);

    // Without a device the lamp command fails, but the state is kept for the next connection.
    mInterface->SetLampState(6, true);
    EXPECT_TRUE(mInterface->GetLampState(6));
    EXPECT_FALSE(mInterface->GetLampState(0));
    // Valid lamp indexes run from 0 to 6. Outside them the setters return false and the getter
    // answers false, so 7 and -1 test both sides.
    EXPECT_FALSE(mInterface->SetLampState(7, true));
    EXPECT_FALSE(mInterface->SetLampState(-1, true));
    EXPECT_FALSE(mInterface->SetLampIntensity(7, 10));
    EXPECT_FALSE(mInterface->GetLampState(7));
    EXPECT_FALSE(mInterface->GetLampState(-1));

    // A wavelength with no table to place it in leaves the time series off.
    EXPECT_FALSE(mInterface->SetTimeAcquisitionWavelength(600.0));
    // Although the setter returned false, the wavelength itself is stored and can be read back.
    EXPECT_EQ(mInterface->GetTimeAcquisitionWavelength(), 600.0);
    EXPECT_TRUE(mInterface->SetTimeAcquisitionBandwidth(10.0));
    EXPECT_EQ(mInterface->GetTimeAcquisitionBandwidth(), 10.0);
}

TEST(SpectrometerBlackbodyTest, CurveFollowsPlanckNormalisedNearOneAtItsPeak)
{
    // From gen_spectrometer_blackbody.py (numpy).
    const struct
    {
        double nanometres;
        int kelvin;
        double value;
    } rows[] = {
        {400.0, 3100, 0.09050913163675751}, {500.0, 3100, 0.30201058029516636},
        {656.3, 3100, 0.7075763490085512},  {935.0, 3100, 0.9985662021575376},
        {1100.0, 3100, 0.9402308102766791}, {550.0, 6500, 0.9048914105583266},
        {445.8, 6500, 0.9985663313293885},  {700.0, 2000, 0.18581558189237007},
    };
    // By Wien's law the peaks lie near 2897772 / 3100 = 935 nm and 2897772 / 6500 = 445.8 nm.
    // Those two rows expect about 0.9986, so the scale brings the peak close to one without
    // reaching it.
    for (const auto& row : rows)
        EXPECT_NEAR(SpectrometerInterface::BlackbodyAt(row.nanometres, row.kelvin), row.value, 1e-12)
            << row.nanometres << " nm at " << row.kelvin << " K";
}

TEST_F(SpectrometerSettingsTest, CalibrationBytesMatchThePythonStructFile)
{
    const QByteArray bytes = SpecCalBytes(kSpecCalPixels);
    EXPECT_EQ(bytes.size(), kSpecCalFileSize);
    EXPECT_EQ(bytes.size(), 24 * kSpecCalPixels + 8);
    // The size alone would not notice swapped arrays or a changed byte order; the hash does.
    EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(),
              QByteArray(kSpecCalSha256));
    // Three reference values and wavelengths against two dark values: arrays of unequal length
    // give an empty result instead of a file.
    const SpecCalPattern p = MakeSpecCalPattern(3);
    EXPECT_TRUE(SpectrometerInterface::CalibrationBytes(p.reference, p.dark.mid(1), p.wavelengths).isEmpty());
}

TEST_F(SpectrometerSettingsTest, OpenReadsReferenceAndDarkFromTheDocumentsFile)
{
    ASSERT_TRUE(WriteBytes(DataPath("SpecCal_0000000a_7.tmp"), SpecCalBytes(kSpecCalPixels)));
    // The interface has no device here, so the spectra can come from nothing but the file.
    OpenWithFile(*mInterface, "data/SpecCal_0000000a_7.tmp");
    EXPECT_TRUE(mInterface->HasReference());
    EXPECT_TRUE(mInterface->HasDark());
    EXPECT_EQ(mInterface->GetSerialNumber(), "SN-0042");

    // One call drops both spectra.
    EXPECT_TRUE(mInterface->ClearCalibration());
    EXPECT_FALSE(mInterface->HasReference());
    EXPECT_FALSE(mInterface->HasDark());
}

TEST_F(SpectrometerSettingsTest, ReadCalibrationTakesTheSpectraAndNotTheWavelengths)
{
    QBuffer buffer;
    // ReadCalibration works on an open QIODevice, so a buffer in memory serves as well as a file.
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
    // Replaces the little-endian count in bytes 4 to 7 and leaves the rest, so the count no longer
    // fits the 24584 bytes. A count of 4999, for example, would need 24 * 4999 + 8 = 119984.
    auto withCount = [](quint32 n)
    {
        QByteArray bytes = SpecCalBytes(kSpecCalPixels);
        const quint32 little = qToLittleEndian(n);
        bytes.replace(4, 4, reinterpret_cast<const char*>(&little), 4);
        return bytes;
    };
    QByteArray badSignature = SpecCalBytes(kSpecCalPixels);
    // Flips a single bit of the signature and leaves the length and count right, so the signature
    // is the sole reason for the refusal.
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
        // Marker values: after a refused read both vectors must still hold them, which shows that
        // nothing is handed out before the whole file has passed.
        QVector<double> reference{1.0};
        QVector<double> dark{2.0};
        EXPECT_FALSE(SpectrometerInterface::ReadCalibration(buffer, reference, dark)) << row.name;
        EXPECT_EQ(reference, QVector<double>{1.0}) << row.name;
        EXPECT_EQ(dark, QVector<double>{2.0}) << row.name;

        // Through a document: the spectra of the interface and the file stay as they were.
        auto target =
            std::make_unique<SpectrometerInterface>(nullptr, ZData::InterfaceType::ThirdPartySpectrometer);
        // A good file is opened first, so that there are spectra to lose when the bad one follows.
        ASSERT_TRUE(WriteBytes(DataPath("SpecCal_00000001_1.tmp"), SpecCalBytes(kSpecCalPixels)));
        OpenWithFile(*target, "data/SpecCal_00000001_1.tmp");
        ASSERT_TRUE(target->HasReference());
        ASSERT_TRUE(WriteBytes(DataPath("SpecCal_00000002_1.tmp"), row.bytes));
        OpenWithFile(*target, "data/SpecCal_00000002_1.tmp");
        EXPECT_TRUE(target->HasReference()) << row.name;
        EXPECT_TRUE(target->HasDark()) << row.name;
        QFile kept(DataPath("SpecCal_00000002_1.tmp"));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // Refusing a file must neither delete nor rewrite it, since it may be the user's sole
        // copy.
        EXPECT_EQ(kept.readAll(), row.bytes) << row.name;
    }
}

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
    // The link has an acceptable name and lies directly in the data folder, but its target is
    // outside, so a check of the name alone would let it through.
    ASSERT_TRUE(QFile::link(outside.path() + "/SpecCal_00000001_1.tmp", DataPath("SpecCal_00000003_1.tmp")));

    // These cover a missing folder prefix, absolute paths, a step up with two dots, a subfolder, a
    // foreign file name, the link, a trailing newline, letters that are not hexadecimal and a
    // wrong folder. The fourth name, for instance, leads back to the good file in the staging
    // root.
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
        // A new interface for each name, so spectra taken for one name cannot hide or fake the
        // result of the next.
        auto target =
            std::make_unique<SpectrometerInterface>(nullptr, ZData::InterfaceType::ThirdPartySpectrometer);
        OpenWithFile(*target, name);
        EXPECT_FALSE(target->HasReference()) << name.toStdString();
        EXPECT_FALSE(target->HasDark()) << name.toStdString();
    }
    // Neither file exists in the data folder, so the answer rests on the name alone. The first
    // number may have 8 or 16 hexadecimal digits.
    EXPECT_TRUE(SpectrometerInterface::IsCalibrationFileName("data/SpecCal_00000001_1.tmp"));
    EXPECT_TRUE(SpectrometerInterface::IsCalibrationFileName("data/SpecCal_7f3a9c00e1d2b450_12.tmp"));
}

TEST_F(SpectrometerSettingsTest, ADataFolderThatIsALinkIsNotFollowed)
{
    QTemporaryDir outside;
    ASSERT_TRUE(WriteBytes(outside.path() + "/SpecCal_00000001_1.tmp", SpecCalBytes(kSpecCalPixels)));
    // Frees the name for the link; rmdir succeeds because the new folder is still empty.
    ASSERT_TRUE(QDir(mStaging.path()).rmdir("data"));
    ASSERT_TRUE(QFile::link(outside.path(), mStaging.path() + "/data"));
    OpenWithFile(*mInterface, "data/SpecCal_00000001_1.tmp");
    // The file name is valid and the file behind the link is good, so the refusal is due to the
    // folder being a link.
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
    // Having no calibration to write is not an error: Save still returns true and stores the
    // serial number.
    EXPECT_TRUE(mInterface->Save(element));
    EXPECT_EQ(element.attribute("SerialNumber"), "SN-0042");
    EXPECT_TRUE(element.firstChildElement("SpectrometerCal").isNull());
    // The one file is the one written at the start of the test, so Save added none.
    EXPECT_EQ(QDir(mStaging.path() + "/data").entryList(QDir::Files).size(), 1);
}

TEST_F(SpectrometerSettingsTest, AutoIntegrationTimeWithoutSpectraFailsAndCompletesItsProgress)
{
    SpecCalWorkspace workspace;
    // The pointer is global and the workspace lives on this stack, so it is cleared again right
    // after the call.
    IWorkspace::sInstance = &workspace;
    EXPECT_FALSE(mInterface->AutoSetIntegrationTime());
    IWorkspace::sInstance = nullptr;
    EXPECT_EQ(workspace.started, 1);
    // Completion is reported on the failing path too; otherwise the progress display would stay
    // open.
    EXPECT_EQ(workspace.completed, 1);
    EXPECT_FALSE(mInterface->IsSampling());
}
// A sixteen-bit spectrometer on the fake bus with wavelengths 400 + 0.25 i nm, in a staging folder.
class SpecCalErrors : public ZEventHandlerHost
{
public:
    void OnError(Vorlan::IVorlan&, Vorlan::ErrorEventArgs& args) { codes.push_back(args.GetErrorCode()); }
    std::vector<int> codes;
};

class SpecCalDeviceTest : public KavriSensorTest::SensorFixture
{
protected:
    // The device on the bus and the simulator must use the same row, so both take it from here.
    static constexpr int kRow = 3;

    void SetUp() override
    {
        SensorFixture::SetUp();
        ASSERT_TRUE(mStaging.isValid());
        ZModuleInstance::SetExperimentStagingPath(QDir(mStaging.path()));
        ZModuleInstance::CreateStagingSubDirectories();
        hardware->Error.AddDelegate(MakeDelegate(&mErrors, &SpecCalErrors::OnError));
        const SpectrometerDriver::Model* model = SpectrometerDriver::ModelAt(kRow);
        // The order matters: the simulator needs the plugged device, and CheckDevices must run
        // before LastAdded has a driver to offer.
        mDevice = bus.Plug(0x2457, model->productID);
        mSimulator = std::make_unique<KavriTest::SimulatedSpectrometer>(mDevice, kRow);
        const QByteArray coefficients[] = {"400", "0.25", "0", "0"};
        for (int slot = 1; slot <= 4; ++slot)
            mSimulator->SetInfoText(slot, coefficients[slot - 1]);
        mUsbMgr.SetRescanBudget(1);
        ASSERT_TRUE(mUsbMgr.CheckDevices(&mHandler));
        ASSERT_NE(mHandler.LastAdded(), nullptr);
    }

    // Gives a new interface bound to the one plugged device, and may be called several times in a
    // test. It uses EXPECT because ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<SpectrometerInterface> Connected()
    {
        auto made =
            std::make_unique<SpectrometerInterface>(hardware, ZData::InterfaceType::ThirdPartySpectrometer);
        EXPECT_TRUE(made->SetUsbDriver(mHandler.LastAdded()));
        return made;
    }

    // A sawtooth that starts again every 100 pixels, in percent. Ramp(1.0, 0.01) runs from 1 to
    // 1.99 and Ramp(50.0, 0.2) from 50 to 69.8, so as dark and reference they stay apart at every
    // pixel.
    static QVector<double> Ramp(double first, double step)
    {
        QVector<double> values(2048);
        for (int i = 0; i < values.size(); ++i)
            values[i] = first + step * (i % 100);
        return values;
    }

    // A file that cannot be opened gives an empty array, which the size check in the caller then
    // reports.
    QByteArray FileBytes(const QString& relative) const
    {
        QFile file(mStaging.path() + QLatin1Char('/') + relative);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir mStaging;
    // The bus belongs to the base class, so it already exists when this member is initialised.
    LibUsbDriverMgr mUsbMgr{bus.CreateBackend()};
    KavriTest::RecordingUsbHandler mHandler;
    std::shared_ptr<KavriTest::FakeUsbDevice> mDevice;
    std::unique_ptr<KavriTest::SimulatedSpectrometer> mSimulator;
    SpecCalErrors mErrors;
};

TEST_F(SpecCalDeviceTest, DarkAndReferenceRoundTripThroughSaveAndOpen)
{
    auto first = Connected();
    // SaveDark and SaveReference record what the simulator shows at that moment, so the spectrum
    // has to be changed between the two calls.
    mSimulator->SetPercentSpectrum(Ramp(1.0, 0.01));
    ASSERT_TRUE(first->SaveDark());
    mSimulator->SetPercentSpectrum(Ramp(50.0, 0.2));
    ASSERT_TRUE(first->SaveReference());

    QDomDocument doc;
    QDomElement element = doc.createElement("Interface");
    doc.appendChild(element);
    ASSERT_TRUE(first->Save(element));
    EXPECT_EQ(element.attribute("SerialNumber"), "SN-0042");
    const QString name = element.firstChildElement("SpectrometerCal").attribute("FileName");
    EXPECT_TRUE(SpectrometerInterface::IsCalibrationFileName(name)) << name.toStdString();
    const QByteArray bytes = FileBytes(name);
    ASSERT_EQ(bytes.size(), 24 * 2048 + 8);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData()), SpectrometerInterface::kCalibrationSignature);
    // The count follows the 4-byte signature, and after it come two spectra of 8 * 2048 bytes.
    // Wavelength number 100 therefore starts at 8 + 32768 + 800 = 33576 and is 400 + 25 = 425.
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 4), 2048u);
    // The wavelengths follow the spectra: 400 + 0.25 i.
    EXPECT_EQ(qFromLittleEndian<double>(bytes.constData() + 8 + 16 * 2048 + 8 * 100), 425.0);

    auto second =
        std::make_unique<SpectrometerInterface>(hardware, ZData::InterfaceType::ThirdPartySpectrometer);
    // Opened before a device is connected, so the spectra must come from the file and the serial
    // number from the element.
    ASSERT_TRUE(second->Open(element));
    EXPECT_TRUE(second->HasReference());
    EXPECT_TRUE(second->HasDark());
    // The same spectrometer keeps them, and they are saved again unchanged.
    ASSERT_TRUE(second->SetUsbDriver(mHandler.LastAdded()));
    EXPECT_TRUE(second->HasReference());
    QDomElement again = doc.createElement("Interface");
    ASSERT_TRUE(second->Save(again));
    // Saving unchanged spectra again keeps the file name as well as the bytes, so repeated saves
    // do not pile up files.
    EXPECT_EQ(again.firstChildElement("SpectrometerCal").attribute("FileName"), name);
    EXPECT_EQ(FileBytes(name), bytes);

    // Another interface gets a name of its own.
    first->ClearCalibration();
    QDomElement third = doc.createElement("Interface");
    // The earlier interfaces still exist at this point, and the new one must not take over the
    // name that the second one uses.
    auto other = Connected();
    mSimulator->SetPercentSpectrum(Ramp(2.0, 0.01));
    ASSERT_TRUE(other->SaveDark());
    // Dark and reference come from the same spectrum here; it is enough that both exist, since
    // Save needs them to write a file.
    ASSERT_TRUE(other->SaveReference());
    ASSERT_TRUE(other->Save(third));
    EXPECT_NE(third.firstChildElement("SpectrometerCal").attribute("FileName"), name);
}

TEST_F(SpecCalDeviceTest, AnotherSerialNumberEmptiesDarkAndReference)
{
    auto first = Connected();
    mSimulator->SetPercentSpectrum(Ramp(1.0, 0.01));
    ASSERT_TRUE(first->SaveDark());
    ASSERT_TRUE(first->SaveReference());
    QDomDocument doc;
    QDomElement element = doc.createElement("Interface");
    doc.appendChild(element);
    ASSERT_TRUE(first->Save(element));

    // The document was saved under SN-0042, the simulator's serial number until the loop changes
    // it. The first row reconnects that spectrometer, the second a different one.
    const struct
    {
        const char* serial;
        bool kept;
    } rows[] = {{"SN-0042", true}, {"SN-0099", false}};
    for (const auto& row : rows)
    {
        auto opened =
            std::make_unique<SpectrometerInterface>(hardware, ZData::InterfaceType::ThirdPartySpectrometer);
        ASSERT_TRUE(opened->Open(element));
        ASSERT_TRUE(opened->HasReference());
        // Set after Open and before SetUsbDriver, because connecting is the moment when the stored
        // serial number meets that of the device.
        mSimulator->SetSerialNumber(row.serial);
        ASSERT_TRUE(opened->SetUsbDriver(mHandler.LastAdded()));
        EXPECT_EQ(opened->HasReference(), row.kept) << row.serial;
        EXPECT_EQ(opened->HasDark(), row.kept) << row.serial;
        // The interface takes the device's serial number in both cases, so a later save names the
        // spectrometer really connected.
        EXPECT_EQ(opened->GetSerialNumber(), row.serial);
    }
}

TEST_F(SpecCalDeviceTest, AutoIntegrationTimeOnZerosFailsAndTheNextPollRaisesErrorTwo)
{
    auto iface = Connected();
    // With a maximum of zero there is no level to compare other integration times with, so the
    // search cannot begin.
    mSimulator->SetPercentSpectrum(QVector<double>(2048, 0.0));
    SpecCalWorkspace workspace;
    IWorkspace::sInstance = &workspace;
    EXPECT_FALSE(iface->AutoSetIntegrationTime());
    IWorkspace::sInstance = nullptr;
    EXPECT_EQ(workspace.completed, 1);
    // The call itself raises no event. The error waits until PollForData, which delivers it
    // although no run was started.
    EXPECT_TRUE(mErrors.codes.empty());
    iface->PollForData();
    EXPECT_EQ(mErrors.codes, std::vector<int>{SpectrometerInterface::kReadErrorCode});
}

TEST_F(SpecCalDeviceTest, AutoIntegrationTimeBisectsTenStepsAndKeepsTheLastTimeTried)
{
    auto iface = Connected();
    // A spectrum that never falls below its level at the longest time moves the upper bound every step.
    mSimulator->SetPercentSpectrum(Ramp(20.0, 0.5));
    SpecCalWorkspace workspace;
    IWorkspace::sInstance = &workspace;
    EXPECT_TRUE(iface->AutoSetIntegrationTime());
    IWorkspace::sInstance = nullptr;
    // One progress update for each step of the search.
    EXPECT_EQ(workspace.updated, SpectrometerInterface::kAutoSteps);
    EXPECT_EQ(workspace.completed, 1);
    // As the upper bound moves down every time, the midpoints close in on the lower bound; this is
    // the tenth of them, in microseconds.
    EXPECT_EQ(iface->GetIntegrationTime(), 10966);
    // After a successful search nothing is left over for the next poll to report, unlike after a
    // failed or cancelled one.
    iface->PollForData();
    EXPECT_TRUE(mErrors.codes.empty());
}

TEST_F(SpecCalDeviceTest, ACancelledAutoIntegrationTimePassesTheCancelOnAndStopsTheRun)
{
    auto iface = Connected();
    mSimulator->SetPercentSpectrum(Ramp(20.0, 0.5));
    SpecCalWorkspace workspace;
    // Cancels in the middle of the search, at the third of its ten updates.
    workspace.cancelAt = 3;
    IWorkspace::sInstance = &workspace;
    // EXPECT_THROW catches the exception here, so the next line still runs and clears the global
    // pointer.
    EXPECT_THROW(iface->AutoSetIntegrationTime(), ProgressCancelException);
    IWorkspace::sInstance = nullptr;
    EXPECT_EQ(workspace.updated, 3);
    // A cancel leaves the same pending error as a failed search, and the next poll delivers it.
    iface->PollForData();
    EXPECT_EQ(mErrors.codes, std::vector<int>{SpectrometerInterface::kReadErrorCode});
}
} // namespace
