/*
 * Supplies the default answers for data sources that no repository serves: empty notifications and
 * a sample estimate that covers less time as the period shrinks.
 */
#include "ZDataSourceRepositoryServices.h"
#include "IFrameMode.h"
#include "IVorlan.h"
#include <algorithm>

void ZDataSourceRepositoryServices::DetermineWhichMeasurementsNeedToShowChannelIDOnDataSourceNameChange(
    ZDataSource*, const QString&, const QString&)
{
}

void ZDataSourceRepositoryServices::DetermineWhichMeasurementsNeedToShowSymbolChannelID() {}

void ZDataSourceRepositoryServices::NotifyDataStorageOverflow() {}

void ZDataSourceRepositoryServices::NotifyReceivedStopTime(ZDataSource*) {}

unsigned int ZDataSourceRepositoryServices::EstimateCountOfSamples(double period, bool hardwareTrigger) const
{
    if (hardwareTrigger)
        return 1500;
    // A period of 0.25 gives 120 / 0.25 = 480 samples.
    if (period >= 0.02)
        return static_cast<unsigned int>(120.0 / period);
    if (period >= 0.004)
        return static_cast<unsigned int>(60.0 / period);
    if (period >= 0.0005)
        return static_cast<unsigned int>(30.0 / period);
    // Written as a negation so that NaN, which fails the comparisons above as well, ends here
    // together with zero and negative periods.
    if (!(period > 0.0))
        return 1000000;
    // Capped before the cast: a period of 0.00001 would give 1500000 and yields 1000000.
    return static_cast<unsigned int>(std::min(15.0 / period, 1000000.0));
}

bool ZDataSourceRepositoryServices::IsUsingHardwareTrigger() const
{
    Vorlan::IVorlan* hardware = Vorlan::Hardware();
    Vorlan::IFrameMode* frameMode = hardware != nullptr ? hardware->GetFrameMode() : nullptr;
    return frameMode != nullptr && frameMode->IsUsingHardwareTrigger();
}

const ZDataSourceRepositoryServices& ZDataSourceRepositoryServices::Standalone()
{
    static const ZDataSourceRepositoryServices standalone;
    return standalone;
}
