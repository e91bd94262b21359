#pragma once
#include "ISensorHardware.h"
#include <QString>
#include <QVector>
#include <vector>

class IBLEServices;
class KavriDigitalInterface;
class KavriInterface;
class UsbDriverEventHandler;
class VantixDigitalInterface;

// The hardware manager as the interface framework and the device interfaces reach it: what sensors see,
// and the lists of interfaces and sensors that placement and arrival keep with it. The manager hands
// itself to each interface it makes, so that no interface names the manager's class.
class IInterfaceHardware : public ISensorHardware
{
public:
    // The catalogue's digital adapter restored from a document; its ports count as the interface's own.
    static constexpr int kRestoredDigitalAdapterID = 1129;

    using Vorlan::IVorlan::AddUnconnectedSensor;
    using Vorlan::IVorlan::RemoveSensor;

    virtual void OnSensorAddedOrRemoved() = 0;
    // Where the USB managers report the devices an interface resets or connects.
    virtual UsbDriverEventHandler* UsbEventHandler() = 0;
    virtual IBLEServices& BLEServices() = 0;
    virtual bool IsPollingAfterOpen() const = 0;
    virtual bool IsFileConfigurationFlagSet() const = 0;
    virtual KavriInterface* GetConnectingBluetoothInterface() const = 0;
    virtual void SetConnectingBluetoothInterface(KavriInterface* iface) = 0;

    // Interface list.
    virtual void RemoveInterfaceAndDeleteLater(KavriInterface* iface) = 0;
    virtual KavriDigitalInterface* GetKavriDigitalInterface() = 0;
    virtual VantixDigitalInterface* GetVantixDigitalInterface(bool addToList) = 0;
    virtual bool IsVantixType(ZData::InterfaceType::Enum type) const = 0;
    virtual bool GetAllInterfaces(QVector<KavriInterface*>& out) const = 0;
    virtual void GenerateUniqueInterfaceIDStrings() = 0;
    virtual void GetUnassignedUsbDrivers(QVector<UsbDriver*>& out) = 0;
    // An opaque token naming a live USB driver, and the way back; unknown tokens give null.
    virtual QString UsbDriverToken(UsbDriver* driver) = 0;
    virtual UsbDriver* UsbDriverFromToken(const QString& token) = 0;

    // Sensor bookkeeping.
    virtual void AddUnconnectedSensor(KavriSensor* sensor) = 0;
    virtual bool RemoveSensor(Vorlan::ISensor* sensor, bool keep, bool toUnconnected,
                              Vorlan::IInterfaceChannel* channel) = 0;
    virtual void GetAllSensors(std::vector<KavriSensor*>& out) const = 0;
    virtual KavriSensor* CreateSensor(int id) = 0;
    virtual KavriSensor* CreateSensor(QDomElement& element) = 0;
    virtual KavriSensor* RemoveUnconnectedSensor(int id) = 0;
    virtual KavriSensor* FindDisconnectedSensor(int id) = 0;
    virtual KavriSensor* FindDisconnectedSensorMatch(int id, int& interfaceIndex, int& channelIndex) = 0;
    virtual void RemoveDisconnectedSensor(int interfaceIndex, int channelIndex) = 0;
    virtual void FindAndRemoveDisconnectedInterfaces() = 0;
    virtual bool MoveSensorToRemovedList(KavriSensor* sensor,
                                         const Vorlan::InterfaceChannelCollection& channels) = 0;
    virtual bool RemoveSensorFromRemovedList(KavriSensor* sensor) = 0;
};
