#pragma once

// One device as the bus lists it. `id` names the device across enumerations while a handle on it is
// open; it is compared, never dereferenced, outside the back end.
struct UsbBusDevice
{
    const void* id = nullptr;
    int vendorID = 0;
    int productID = 0;
};
