#pragma once
#include "DigitalEventRecord.h"
#include "IDigitalInterface.h"
#include "KavriSensor.h"
#include <QMap>
#include <memory>

class IInterfaceHardware;
class QDomElement;

// The digital-timer object: digital events reach sensors through it, and its timer sensor holds the
// custom timers as its measurements.
class KavriDigitalInterface : public Vorlan::IDigitalInterface
{
public:
    static constexpr int kTimerSensorID = KavriSensor::kTimerSensorID;
    // The interface type its document element carries.
    static constexpr int kElementType = 15;
    // The catalogue's digital adapter whose ports count as the interface's own.
    static constexpr int kDigitalAdapterSensorID = 1129;
    // Probes that count as photogates; the first counts only in the photogate numbers.
    static constexpr int kPhotogateProbeIDs[] = {21022, 22016, 22020, 22128, 22133};
    static constexpr int kCountOnlyPhotogateProbeID = 21022;

    explicit KavriDigitalInterface(IInterfaceHardware* hardware) : mHardware(hardware) {}
    ~KavriDigitalInterface() override;
    KavriDigitalInterface(const KavriDigitalInterface&) = delete;
    KavriDigitalInterface& operator=(const KavriDigitalInterface&) = delete;

    // Vorlan::IDigitalInterface, in slot order.
    Vorlan::SensorCollection GetUserTimers() override;
    QVector<Vorlan::ICustomTimer*> GetCustomTimers() override;
    Vorlan::ICustomTimer* CreateCustomTimer(const QString& definition) override;
    bool RemoveCustomTimer(Vorlan::ICustomTimer* timer, bool keepForUndo) override;
    bool RestoreCustomTimer(Vorlan::ICustomTimer* timer) override;
    bool DeleteRemovedCustomTimer(Vorlan::ICustomTimer*) override { return true; }
    Vorlan::InterfaceChannelCollection GetAllDigitalChannels() override;
    bool HasPhotogates() override;
    int NumPhotogates() override;
    int NumInterfacePhotogates(Vorlan::IInterface* iface, bool includeAdapters) override;

    // Called by the device interfaces for every digital event while sampling.
    bool ProcessData(DigitalEventRecord& record);
    // Sets every custom timer's valid flag from its ports and raises the valid or invalid event for each.
    void UpdateCustomTimerMeasurementValidity();
    bool IsChannelUsedByCustomTimer(Vorlan::IInterfaceChannel* channel) const;
    // Channel ID to channel over every digital channel; false when there is none.
    bool ConstructIndexToChannelMap(QMap<int, Vorlan::IInterfaceChannel*>& map);
    // The digital-timer element inside the hardware element. Save answers false, as callers expect.
    bool Open(QDomElement& element);
    bool Save(QDomElement& element);

    KavriSensor* GetTimerSensor() const { return mTimerSensor.get(); }
    void SetTimerSensor(std::unique_ptr<KavriSensor> sensor) { mTimerSensor = std::move(sensor); }

    static bool IsPhotogateProbeID(int probeID);

private:
    bool CreateTimerSensor(bool announce);
    void DiscardTimerSensor();
    void ForgetTimersOnChannels();
    KavriMeasurement* FindTimerMeasurement(Vorlan::ICustomTimer* timer) const;
    static Vorlan::ICustomTimer* CustomTimerOf(KavriMeasurement* measurement);
    static bool SaveMeasurementEvents(KavriMeasurement* measurement, QDomElement& element);
    static bool OpenMeasurementEvents(KavriMeasurement* measurement, QDomElement& element,
                                      const QMap<int, Vorlan::IInterfaceChannel*>& map);

    // Not owned: the manager owns the digital-timer object.
    IInterfaceHardware* mHardware;
    std::unique_ptr<KavriSensor> mTimerSensor;
};
