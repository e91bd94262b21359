// The steps that follow a device's main firmware: the handheld logger's data sheets and the Bluetooth
// module of the interfaces that carry one.
#include "BTModuleSettings.h"
#include "BluetoothUpgrader.h"
#include "KavriFirmwareDevice.h"
#include "KavriFirmwareMgr.h"
#include "VantixDriver.h"
#include "ZHWResourceInfo.h"
#include "ZLocaleSettings.h"
#include "ZSettings.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPair>
#include <QVector>

#include <algorithm>

namespace
{
const char kLoggerSheetFolder[] = "\\\\__flash\\datasheets";
const char kDefaultLanguage[] = "enu";
const char kStringTablePrefix[] = "VexoSensors_";
const char kStringTableSuffix[] = ".swr";
const char kLanguageFile[] = "datasheet.lang";
// A locale suffix of any other length adds no string table of its own.
constexpr int kLanguageSuffixLength = 3;
// Bounds the delete loop, so a listing that never reports its end cannot hold the update forever.
constexpr int kMaxOldSheets = 1000;
// Largest piece handed to one write call: a sheet of 2500 bytes goes out as 1024, 1024 and 452.
constexpr int kSheetChunk = 1024;
constexpr int kSheetProgressStep = 5;
// Arguments of the logger's file-open call for a file it creates.
constexpr uint32_t kLoggerOpenA = 100;
constexpr uint32_t kLoggerOpenB = 100;
constexpr uint32_t kLoggerCreate = 1;

// A sheet kept for a sensor by its number ("sensor" or the string-table prefix and a digit) is not
// the logger's.
bool IsNumberedSheet(const QString& name)
{
    // The size test comes first so that the character after the prefix exists. "Sensor7.sds"
    // matches, while "sensor.sds" and "VexoSensors_enu.swr" do not, because no digit follows the
    // prefix. The test below 128 is needed because isDigit also accepts decimal digits of other
    // scripts.
    for (const QString& prefix : {QStringLiteral("sensor"), QStringLiteral("VexoSensor")})
        if (name.size() > prefix.size() && name.startsWith(prefix, Qt::CaseInsensitive) &&
            name[prefix.size()].isDigit() && name[prefix.size()].unicode() < 128)
            return true;
    return false;
}

// A name the logger lists is used in a path of its own folder only.
bool IsPlainName(const QString& name)
{
    // The two dot names hold no separator, so they need tests of their own.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char('/'));
}

// The escaped constant already begins with two backslashes: "a.sds" becomes
// \\__flash\datasheets\a.sds.
QString LoggerPath(const QString& name)
{
    return QLatin1String(kLoggerSheetFolder) + QLatin1Char('\\') + name;
}
} // namespace

// Builds the upload list: the folder's sheets sorted without regard to case, then the string
// tables and the language file. The last three names are added without checking that they exist;
// WriteDatasheetsToHelvix skips what it cannot open.
QStringList KavriFirmwareDevice::HelvixDataSheetNames(const QString& folder, const QString& languageSuffix)
{
    QStringList names =
        QDir(folder).entryList({QStringLiteral("*.sds")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    // The default language is excluded here because its table is always added below, and it would
    // otherwise be listed twice. With "deu" both the deu and the enu table are listed, with "enu"
    // just the one.
    if (languageSuffix.size() == kLanguageSuffixLength && languageSuffix != QLatin1String(kDefaultLanguage))
        names << QLatin1String(kStringTablePrefix) + languageSuffix + QLatin1String(kStringTableSuffix);
    names << QLatin1String(kStringTablePrefix) + QLatin1String(kDefaultLanguage) +
                 QLatin1String(kStringTableSuffix)
          << QLatin1String(kLanguageFile);
    // remove_if only moves the names to keep to the front; erase then cuts off the leftover tail.
    names.erase(std::remove_if(names.begin(), names.end(), IsNumberedSheet), names.end());
    return names;
}

// Replaces the logger's sheets in three stages: read everything into memory, delete the old files,
// write the new ones. Files that fail are logged and passed over, so true means that at least one
// sheet arrived whole, not that all did.
bool KavriFirmwareDevice::WriteDatasheetsToHelvix()
{
    const QString folder = ZHWResourceInfo::Instance()->GetSensorDataSheetPath();
    QVector<QPair<QString, QByteArray>> sheets;
    for (const QString& name :
         HelvixDataSheetNames(folder, ZLocaleSettings::sLocaleSettingsInstance.GetCompleteFilenameSuffix()))
    {
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
        {
            qDebug().noquote() << QStringLiteral("Could not open file %1").arg(path);
            continue;
        }
        const QByteArray bytes = file.readAll();
        // Dropping empty files also keeps the byte total above zero, which the percentage below
        // divides by.
        if (bytes.isEmpty())
        {
            qDebug().noquote() << QStringLiteral("Could not read file %1").arg(path);
            continue;
        }
        sheets.append({name, bytes});
    }
    // The logger's sheets stay until there is something to put in their place.
    if (sheets.isEmpty())
    {
        qDebug("No data sheets to write to the Helvix");
        return false;
    }

    VantixDriver driver(false);
    PrepareDriver(driver);
    // A zero handle means the folder could not be listed. The old files are then left alone and
    // the upload still goes ahead.
    if (const int listing = driver.FSOpen(QLatin1String(kLoggerSheetFolder), 0, 0, 0))
    {
        for (int n = 0; n < kMaxOldSheets; ++n)
        {
            const int entry = driver.FSGetNextFileInDir(listing);
            _FSFileInfo info{};
            // A zero entry or a failed query ends the listing; a name that is refused or cannot be
            // deleted is only logged and the loop moves on.
            if (entry == 0 || !driver.FSGetFileInfo(entry, &info, false, false))
                break;
            const QString name = info.Name();
            if (!IsPlainName(name) || !driver.FSDelete(LoggerPath(name)))
                qDebug().noquote()
                    << QStringLiteral("Unable to delete existing sensor file on Helvix: %1").arg(name);
        }
        driver.FSClose(listing);
    }

    qint64 total = 0;
    for (const QPair<QString, QByteArray>& sheet : sheets)
        total += sheet.second.size();
    qint64 done = 0;
    // Progress is reported when it passes this mark, which then moves to five points above the
    // reported value: after a report at 7 the next comes at 13 or later.
    int threshold = 0;
    int written = 0;
    for (const QPair<QString, QByteArray>& sheet : sheets)
    {
        const QString path = LoggerPath(sheet.first);
        const int handle = driver.FSOpen(path, kLoggerOpenA, kLoggerOpenB, kLoggerCreate);
        if (handle == 0)
        {
            qDebug().noquote() << QStringLiteral("Could not open file %1 on the Helvix").arg(path);
            // The bytes of a skipped sheet stay in the total, so the percentage may end below 100.
            continue;
        }
        bool whole = true;
        const QByteArray& bytes = sheet.second;
        for (int offset = 0; offset < bytes.size(); offset += kSheetChunk)
        {
            // The last piece is shorter, so the write never reads past the end of the buffer.
            const int n = std::min(kSheetChunk, bytes.size() - offset);
            if (!driver.FSWrite(handle, bytes.constData() + offset, n))
            {
                qDebug().noquote() << QStringLiteral("Could not write file %1 data to Helvix").arg(path);
                whole = false;
                break;
            }
            done += n;
            const int percent = int(done * 100 / total);
            if (percent > threshold)
            {
                OnProgrammerPercent(percent);
                threshold = percent + kSheetProgressStep;
            }
        }
        // Closed after a failed write as well, so no handle is left open on the logger.
        driver.FSClose(handle);
        if (whole)
            ++written;
    }
    return written > 0;
}

// Progress passes through OnProgrammerPercent and so lands in the device's current range. This
// method only returns its result; the caller reports completion. The driver is declared before the
// upgrader that points to it and therefore outlives it.
bool KavriFirmwareDevice::UpdateBluetoothModuleFirmware(const QString& fileName)
{
    qDebug("Updating Bluetooth module firmware...");
    VantixDriver driver(false);
    PrepareDriver(driver);
    BluetoothUpgrader upgrader;
    upgrader.Init(&driver);
    const QString path = ZHWResourceInfo::Instance()->GetFirmwarePath() + fileName;
    if (!upgrader.OpenFile(path.toUtf8().constData()))
    {
        qDebug().noquote() << QStringLiteral("Could not open Bluetooth firmware file '%1'").arg(path);
        return false;
    }
    upgrader.Percent.AddDelegate(MakeDelegate(this, &KavriFirmwareDevice::OnProgrammerPercent));
    const bool upgraded = upgrader.DoUpgrade();
    // Unhooked before the result is looked at, so both outcomes leave no delegate to this device
    // behind.
    upgrader.Percent.RemoveDelegate(MakeDelegate(this, &KavriFirmwareDevice::OnProgrammerPercent));
    if (!upgraded)
    {
        qDebug("Could not upgrade Bluetooth firmware");
        return false;
    }
    return true;
}

// Sets the PIN, loads the module's settings, derives a name from its address and saves. The format
// must hold exactly one integer conversion, since it is passed to asprintf with a single int.
bool KavriFirmwareDevice::UpdateBluetoothModuleSettings(const QString& nameFormat)
{
    qDebug("Updating Bluetooth module settings...");
    VantixDriver driver(false);
    PrepareDriver(driver);
    BTModuleSettings settings(&driver, BTModuleSettings::kBufferSize);
    if (mManager != nullptr && mManager->GetSleeper())
        settings.SetSleeper(mManager->GetSleeper());
    const QByteArray pin =
        ZSettings()
            .value(QLatin1String(BTModuleSettings::kPinSetting), QLatin1String(BTModuleSettings::kDefaultPin))
            .toString()
            .toLatin1();
    // A refused PIN ends the step before any settings are loaded or saved.
    if (!settings.SetPin(pin))
    {
        qDebug("FAILED: The Bluetooth module PIN setting is not four digits");
        return false;
    }
    // Loading must come before naming, because the name is built from the address read here.
    if (!settings.LoadSettings())
    {
        qDebug("Could not read bluetooth module settings");
        return false;
    }
    const std::array<uint8_t, BTModuleSettings::kAddressSize>& address = settings.GetAddress();
    // The last two address bytes form a number from 0 to 65535: 0x12 and 0x34 give 4660, which
    // "%05d" prints as 04660.
    const int number = address[4] << 8 | address[5];
    settings.SetName(QString::asprintf(nameFormat.toUtf8().constData(), number).toUtf8());
    if (!settings.SaveSettings())
    {
        qDebug("Could not save bluetooth module settings");
        return false;
    }
    // Reading back serves the log alone; once the save has succeeded, a failure here does not
    // change the result.
    if (settings.LoadSettings())
    {
        const std::array<uint8_t, BTModuleSettings::kAddressSize>& read = settings.GetAddress();
        qDebug("BT Name: '%s'", settings.GetName().constData());
        qDebug("BT Version: %d.%d.%d.%d", settings.GetMajor(), settings.GetMinor(), settings.GetPatch(),
               settings.GetBuild());
        qDebug("BT MAC Addr: %02x:%02x:%02x:%02x:%02x:%02x", read[0], read[1], read[2], read[3], read[4],
               read[5]);
    }
    else
        qDebug("FAILED to get BT info %s", settings.GetName().constData());
    return true;
}
