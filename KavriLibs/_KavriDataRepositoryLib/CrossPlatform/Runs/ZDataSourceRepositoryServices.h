#pragma once
#include <QString>

class ZDataSource;

// What data sources ask of the repository beyond its interface (the repository's own bookkeeping). The
// repository registers its implementation; without one, the notifications do nothing and the sample
// count follows the standard estimate.
class ZDataSourceRepositoryServices
{
public:
    virtual ~ZDataSourceRepositoryServices() = default;

    virtual void DetermineWhichMeasurementsNeedToShowChannelIDOnDataSourceNameChange(ZDataSource* source,
                                                                                     const QString& oldName,
                                                                                     const QString& newName);
    virtual void DetermineWhichMeasurementsNeedToShowSymbolChannelID();
    virtual void NotifyDataStorageOverflow();
    virtual void NotifyReceivedStopTime(ZDataSource* source);
    virtual unsigned int EstimateCountOfSamples(double period, bool hardwareTrigger) const;
    // Whether collection is started by the hardware trigger: the hardware manager's frame mode tells.
    virtual bool IsUsingHardwareTrigger() const;

    // Never null: the registered services, else a default instance.
    static ZDataSourceRepositoryServices* Instance();
    static void Register(ZDataSourceRepositoryServices* services);
};
