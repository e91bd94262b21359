#pragma once
#include "FakeUsbDevice.h"
#include "FakeVantixDevice.h"
#include "SimulatedBLESensor.h"
#include "USBBLEDevice.h"

#include <gtest/gtest.h>

namespace KavriTest
{
// Puts the sensor behind the cable: frames out are its writes, its notifications come back as
// frames, and the request that stops the host's read ends the pending one (or the next, when the
// host is between two reads). With a bridge, the cable's USB bridge answers every other control request,
// as the firmware update speaks to it.
inline void ConnectSensorToCable(FakeUsbDevice& cable, SimulatedBLESensor& sensor,
                                 FakeVantixDevice* bridge = nullptr)
{
    cable.SetBulkInWaitMs(10000);
    FakeUsbDevice* device = &cable;
    cable.SetControlScript(
        [device, bridge](const FakeUsbDevice::Control& request, unsigned char* buffer)
        {
            if (request.request == USBBLEDevice::kStopReadRequest &&
                request.index == USBBLEDevice::kStopReadIndex)
            {
                device->EndBulkInRead();
                return request.length;
            }
            return bridge != nullptr ? bridge->ControlTransfer(request, buffer) : request.length;
        });
    SimulatedBLESensor* target = &sensor;
    cable.SetBulkOutHook(
        [target](int, const QByteArray& frame)
        {
            if (frame.size() >= 2 && (uchar(frame[0]) & 0x80) == 0)
                target->OnWrite(0x4A000000 | (uchar(frame[0]) << 8) | uchar(frame[1]), frame.mid(2));
        });
    sensor.SetNotify(
        [device](int id, const QByteArray& value)
        {
            // The cable carries one notification per frame: a longer one would arrive as two.
            if (value.size() > USBBLEDevice::kMaxPayload)
                ADD_FAILURE() << "a notification of " << value.size() << " bytes does not fit one frame";
            device->QueueBulkIn(QByteArray().append(char(id >> 8)).append(char(id)) + value);
        });
}
} // namespace KavriTest
