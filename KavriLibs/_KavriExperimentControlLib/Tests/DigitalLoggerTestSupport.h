#pragma once
#include "IDataBundle.h"
#include "IDataBundleOwner.h"
#include "IRepository.h"
#include "IVorlan.h"
#include "VantixDriver.h"
#include "VantixInterface.h"
#include <memory>
#include <vector>

namespace ExperimentControlTest
{
// Digital-sensor drivers without a sample thread that never sleep: the test feeds and polls the device.
inline void UseThreadlessDigitalSensorDrivers()
{
    VantixInterface::SetDriverFactory(
        []
        {
            auto driver = std::make_unique<VantixDriver>(false);
            driver->SetSleeper([](int) {});
            return driver;
        });
}

// The digital-sensor interface the manager found, or null.
inline VantixInterface* FindDigitalSensorInterface(Vorlan::IVorlan& hardware)
{
    for (Vorlan::IInterface* listed : hardware.GetInterfaces())
        if (auto* found = dynamic_cast<VantixInterface*>(listed))
            return found;
    return nullptr;
}

// The owner of the bundles a test makes.
class TestBundleOwner : public ZData::IDataBundleOwner
{
public:
    QString GetBundleOwnerDescription() override { return QStringLiteral("test"); }
    bool AllowsOffsetAdapter() override { return false; }
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return true;
    }
};

// Disconnects and releases the bundles before the store stops, whose shutdown would reconnect inputs
// still connected.
inline void ReleaseTestBundles(ZData::IRepository& repository,
                               const std::vector<ZData::IDataBundle*>& bundles)
{
    for (ZData::IDataBundle* bundle : bundles)
    {
        if (bundle == nullptr)
            continue;
        for (unsigned int i = 0; i < bundle->GetNumberOfInputs(); ++i)
            bundle->DisconnectInputFromData(i);
        repository.ReleaseBundleInterface(bundle);
    }
}
} // namespace ExperimentControlTest
