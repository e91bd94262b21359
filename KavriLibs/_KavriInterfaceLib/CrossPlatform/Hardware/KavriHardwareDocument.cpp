/*
 * Writes the hardware setup to an XML element and rebuilds it from such an element. Opening first
 * tears down the current state: sensors come off their channels and are announced as removed, USB
 * drivers and scanners are reset, interfaces leave the list, and after that the detached objects
 * are deleted. It then creates the unconnected sensors, the settings and the interfaces from the
 * element, and finally deals with adapters that are still unconfigured. Interfaces discarded here
 * are deleted at once, or queued for DeleteInterfacesAwaitingDeletion while mWalkingInterfaces is
 * set.
 */
#include "BLEDScanner.h"
#include "IBLEScanner.h"
#include "KavriDigitalInterface.h"
#include "KavriHardware.h"
#include "LinuxUsbDeviceDetector.h"
#include "USBToSerialDriver.h"
#include "UsbDriverMgrList.h"
#include "VantixDigitalInterface.h"
#include <QDebug>
#include <QDomElement>
#include <algorithm>
#include <exception>

namespace
{
const QString kVersion = QStringLiteral("Version");
const QString kVorlanSettings = QStringLiteral("VorlanSettings");
const QString kUnconnectedSensor = QStringLiteral("UnconnectedSensor");
const QString kSensor = QStringLiteral("Sensor");
const QString kInterface = QStringLiteral("Interface");
const QString kType = QStringLiteral("Type");
const QString kSubType = QStringLiteral("SubType");
const QString kID = QStringLiteral("ID");

// Clears and sets the opening flag around Open, also when a step throws.
class OpeningDocumentGuard
{
public:
    // The guard keeps a reference, so the flag must outlive it. The destructor writes false
    // instead of an earlier value, so guards on the same flag must not be nested.
    explicit OpeningDocumentGuard(bool& flag) : mFlag(flag) { mFlag = true; }
    ~OpeningDocumentGuard() { mFlag = false; }
    // A destroyed copy would clear the flag while the original guard is still in scope.
    OpeningDocumentGuard(const OpeningDocumentGuard&) = delete;
    OpeningDocumentGuard& operator=(const OpeningDocumentGuard&) = delete;

private:
    bool& mFlag;
};
} // namespace

// When the flag is set, OpenSteps removes adapters left unconfigured instead of raising
// UnconfiguredAdapterAdded for them.
void KavriHardware::SetSaveFileConfiguration(bool flag)
{
    mFileConfigurationFlag = flag;
}

// Appends to the element without clearing earlier children, so the caller should pass one that has
// no saved hardware in it yet.
bool KavriHardware::Save(QDomElement& hardware)
{
    QDomDocument document = hardware.ownerDocument();
    hardware.setAttribute(kVersion, kDocumentVersion);
    QDomElement settings = document.createElement(kVorlanSettings);
    mDerivativeSettings.Save(settings);
    hardware.appendChild(settings);
    QDomElement unconnected = document.createElement(kUnconnectedSensor);
    for (KavriSensor* sensor : mUnconnectedSensors)
    {
        if (sensor == nullptr)
            continue;
        QDomElement element = document.createElement(kSensor);
        sensor->Save(element);
        unconnected.appendChild(element);
    }
    hardware.appendChild(unconnected);
    // OpenSteps reads these elements in document order, so the list order carries over to the
    // reopened document.
    for (KavriInterface* iface : mInterfaces)
    {
        if (iface == nullptr)
            continue;
        QDomElement element = document.createElement(kInterface);
        iface->Save(element);
        hardware.appendChild(element);
    }
    // This interface is held outside mInterfaces and needs its own step. It shares the tag with
    // the others, and OpenSteps picks it out by its Type attribute.
    if (mKavriDigitalInterface)
    {
        QDomElement element = document.createElement(kInterface);
        mKavriDigitalInterface->Save(element);
        hardware.appendChild(element);
    }
    return false;
}

// Turns an exception from OpenSteps into a false result. Nothing is rolled back: what was torn
// down or created before the exception stays that way.
bool KavriHardware::Open(QDomElement& hardware)
{
    OpeningDocumentGuard opening(mOpeningDocument);
    try
    {
        OpenSteps(hardware);
    }
    catch (const std::exception& error)
    {
        qWarning() << "KavriHardware::Open: the hardware element could not be opened:" << error.what();
        return false;
    }
    catch (...)
    {
        qWarning() << "KavriHardware::Open: the hardware element could not be opened";
        return false;
    }
    return true;
}

void KavriHardware::OpenSteps(QDomElement& hardware)
{
    // Adapters noted during an earlier opening must not reach the last loop of this method.
    mOpenedDigitalAdapters.clear();
    // A missing or non-numeric version reads as 0.
    mDocumentVersion = hardware.attribute(kVersion).toInt();

    // The detached sensors stay alive until DiscardDetached, so the steps in between and the event
    // handlers they reach still see valid objects.
    const KavriSensorVector detached = DetachAllSensors();
    ResetUsbDrivers();
    ResetBLEScanners();
    // RemoveInterfaceCore takes entries out of mInterfaces, so the candidates are collected first
    // and the list is not changed while it is iterated.
    QVector<KavriInterface*> removed;
    for (KavriInterface* iface : mInterfaces)
        if (iface != nullptr && iface != mVantixDigitalInterface)
            removed.append(iface);
    // Passing false for keep leaves the interface out of mRemovedInterfaces, whose members
    // DiscardInterface refuses to delete.
    for (KavriInterface* iface : removed)
        RemoveInterfaceCore(iface, true, false);
    if (mVantixDigitalInterface != nullptr)
        mVantixDigitalInterface->ClearAllInputs();
    DiscardDetached(detached, removed);

    // Without this element the result is a null element, its first child is null too, and the loop
    // does not run.
    QDomElement unconnected = hardware.firstChildElement(kUnconnectedSensor);
    for (QDomElement element = unconnected.firstChildElement(kSensor); !element.isNull();
         element = element.nextSiblingElement(kSensor))
    {
        KavriSensor* sensor = CreateSensor(element.attribute(kID).toInt());
        if (sensor == nullptr)
            continue;
        // The order matters: an adapter gets its host before its saved state is read, and the
        // added events come last, when the sensor is both opened and listed.
        sensor->SetSpecialSettings();
        if (sensor->IsDigitalAdapter())
            GetVantixDigitalInterface(true)->AddAdapter(sensor, 0);
        sensor->Open(element);
        AddUnconnectedSensor(sensor);
        sensor->SendSensorAndMeasurementAddedEvents();
    }

    QDomElement settings = hardware.firstChildElement(kVorlanSettings);
    if (!settings.isNull())
        mDerivativeSettings.Open(settings);

    for (QDomElement element = hardware.firstChildElement(kInterface); !element.isNull();
         element = element.nextSiblingElement(kInterface))
    {
        // A missing Type or SubType counts as 0.
        const int type = element.attribute(kType).toInt();
        const int subType = element.hasAttribute(kSubType) ? element.attribute(kSubType).toInt() : 0;
        if (type == KavriDigitalInterface::kElementType)
        {
            // There is a single digital interface, created on demand, so it is opened in place and
            // not added to mInterfaces.
            if (KavriDigitalInterface* digital = GetKavriDigitalInterface())
                digital->Open(element);
            continue;
        }
        // InterfaceAdded is raised inside this call, so its handlers see the interface before the
        // saved settings are read into it. An element whose interface cannot be created is
        // skipped.
        KavriInterface* iface =
            AddUnconnectedInterface(static_cast<ZData::InterfaceType::Enum>(type),
                                    static_cast<ZData::InterfaceSubType::Enum>(subType), true);
        if (iface != nullptr)
            iface->Open(element);
    }

    // Raised while the opening flag is still set and before unconfigured adapters are asked about
    // or removed.
    VorlanOpened.Raise(*this);

    // The loop runs on a copy, so handlers and RemoveSensor may change the member list meanwhile.
    const QVector<KavriSensor*> adapters = mOpenedDigitalAdapters;
    for (KavriSensor* sensor : adapters)
    {
        if (sensor == nullptr || !sensor->IsUnconfiguredAdapter())
            continue;
        if (!mFileConfigurationFlag)
        {
            Vorlan::SensorEventArgs args(sensor);
            UnconfiguredAdapterAdded.Raise(*this, args);
        }
        else
        {
            RemoveSensor(sensor, false, nullptr);
        }
    }
}

// Empties the channels of the listed interfaces and hands their sensors to the caller, who has to
// delete them through DiscardDetached.
KavriSensorVector KavriHardware::DetachAllSensors()
{
    KavriSensorVector detached;
    for (KavriInterface* iface : mInterfaces)
    {
        if (iface == nullptr)
            continue;
        for (KavriInterfaceChannel* channel : iface->GetChannels())
        {
            KavriSensor* sensor = channel->GetKavriSensor();
            if (sensor == nullptr)
                continue;
            // A sensor spanning several channels is announced once.
            if (std::find(detached.begin(), detached.end(), sensor) == detached.end())
            {
                KavriSensor::RemoveAllMeasurements(sensor, false);
                Vorlan::SensorEventArgs args(sensor);
                SensorRemoved.Raise(*this, args);
                detached.push_back(sensor);
            }
            // Done for repeats as well: a sensor on channels 1 and 2 is announced at channel 1,
            // found in the list at channel 2, and cleared from both.
            channel->ClearSensorDirect();
        }
    }
    return detached;
}

// Takes ownership of both lists. Sensors are deleted before the interfaces they may still point
// to.
void KavriHardware::DiscardDetached(const KavriSensorVector& sensors,
                                    const QVector<KavriInterface*>& interfaces)
{
    // Sensors kept for undo on a discarded interface could only be restored onto freed channels.
    for (auto entry = mRemovedSensors.begin(); entry != mRemovedSensors.end();)
    {
        if (interfaces.contains(entry->first->GetKavriInterface()))
        {
            // The pointer is saved first because erase invalidates the entry; erase then returns
            // the next one to visit.
            KavriSensor* sensor = entry->first;
            entry = mRemovedSensors.erase(entry);
            ForgetSensor(sensor);
            delete sensor;
        }
        else
        {
            ++entry;
        }
    }
    for (KavriSensor* sensor : sensors)
    {
        ForgetSensor(sensor);
        delete sensor;
    }
    for (KavriInterface* iface : interfaces)
        DiscardInterface(iface);
}

// Deletes only an interface that is in neither list and is not the current Vantix digital
// interface; otherwise it does nothing, so callers must unlist it first.
void KavriHardware::DiscardInterface(KavriInterface* iface)
{
    if (iface == nullptr || iface == mVantixDigitalInterface || mInterfaces.contains(iface) ||
        mRemovedInterfaces.contains(iface))
        return;
    if (mConnectingBluetoothInterface == iface)
        mConnectingBluetoothInterface = nullptr;
    // The connection poll may be inside this interface or about to visit it.
    if (mWalkingInterfaces)
    {
        // Queued once at most, since a second entry would lead to a second delete.
        if (!mInterfacesToDelete.contains(iface))
            mInterfacesToDelete.append(iface);
        return;
    }
    // It may have taken itself out earlier; it goes once, now.
    mInterfacesToDelete.removeAll(iface);
    delete iface;
}

// Has to be called again after the walk ends, as a call during the walk leaves the queue
// untouched.
void KavriHardware::DeleteInterfacesAwaitingDeletion()
{
    if (mWalkingInterfaces)
        return;
    // Deleting one may hand over another.
    while (!mInterfacesToDelete.isEmpty())
    {
        // Taken off the queue before the delete, so a nested call cannot reach the same interface.
        KavriInterface* iface = mInterfacesToDelete.takeFirst();
        if (mConnectingBluetoothInterface == iface)
            mConnectingBluetoothInterface = nullptr;
        delete iface;
    }
}

// Every driver thread is told to stop before the first driver object is destroyed. The change
// event comes last, when the driver list is already empty.
void KavriHardware::ResetUsbDrivers()
{
    for (std::unique_ptr<USBToSerialDriver>& driver : mUsbSerialDrivers)
        if (driver)
            driver->KillThread();
    mUsbSerialDrivers.clear();
    UsbDriverMgrList::Reset(this, nullptr);
    if (LinuxUsbDeviceDetector::sInstance != nullptr)
        LinuxUsbDeviceDetector::sInstance->RaiseDevicesChanged();
}

void KavriHardware::ResetBLEScanners()
{
    if (IBLEScanner* scanner = IBLEScanner::GetInstance())
        scanner->Reset();
    if (BLEDScanner* scanner = BLEDScanner::GetInstance())
        scanner->Reset();
}

void KavriHardware::ResetUnconnectedDigitalTimerChannels()
{
    mUnconnectedDigitalTimerChannels.clear();
}
