/*
 * Presents the built-in sensors as an interface that accepts and starts sensors but reads no
 * values. The catalogue supplies the one sensor each channel offers, the pre-start pass zeroes and
 * starts the detected ones, and polling does nothing except raise an error for a lost pressure
 * sensor.
 */
#include "OnBoardSensorInterface.h"
#include "DatasheetManager.h"
#include "DatasheetSummaryItem.h"
#include "ErrorEventArgs.h"
#include "IInterfaceHardware.h"
#include "NameValuePairVector.h"

OnBoardSensorInterface::OnBoardSensorInterface(IInterfaceHardware* hardware) : KavriInterface(hardware)
{
    SetType(static_cast<ZData::InterfaceType::Enum>(kType));
    BuildFromDatasheet(static_cast<ZData::InterfaceType::Enum>(kType));
}

bool OnBoardSensorInterface::GetPossibleSensors(int channelIndex, NameValuePairVector& sensors)
{
    // The index is checked first because it goes straight into the five-entry ID table; valid
    // channels are 0 to 4.
    if (channelIndex < 0 || channelIndex >= kChannelCount)
        return false;
    const DatasheetSummaryItem* item =
        DatasheetManager::instance()->FindSummaryItem(kChannelSensorIDs[channelIndex]);
    if (item == nullptr)
        return false;
    sensors.AddItem(item->name, item->sensorID);
    return true;
}

bool OnBoardSensorInterface::PreStartSampling()
{
    for (KavriInterfaceChannel* channel : GetChannels())
    {
        KavriSensor* sensor = channel->GetKavriSensor();
        if (sensor == nullptr || !channel->IsSensorDetected())
            continue;
        // Zeroing comes before the start and does not depend on the sensor being enabled; only the
        // start does.
        if (sensor->SupportsZeroOnStart() && sensor->GetZeroOnStart())
            sensor->ZeroSensor();
        if (sensor->IsSensorEnabledAndOn())
            sensor->StartSampling();
    }
    return true;
}

void OnBoardSensorInterface::PollForData()
{
    // Without a device object the pressure channel is never read, so only its lost sensor is reported.
    if (static_cast<int>(GetChannels().size()) <= kPressureChannel)
        return;
    KavriInterfaceChannel* channel = GetChannels()[kPressureChannel];
    KavriSensor* sensor = channel->GetKavriSensor();
    IInterfaceHardware* manager = Manager();
    if (sensor == nullptr || manager == nullptr || sensor->IsSensorConnected() ||
        !channel->IsSensorDetected())
        return;
    Vorlan::ErrorEventArgs args(kSensorLostError);
    manager->Error.Raise(*manager, args);
}
