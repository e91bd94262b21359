#pragma once
#include <QString>

class ZDataSource;

// What data sources and data inputs ask of the repository that keeps them beyond its interface (the
// repository's own bookkeeping); they reach it through the store they are handed. Unless the repository
// answers them, the notifications do nothing and the sample count follows the standard estimate, which
// is also what a source outside any repository goes by.
class ZDataSourceRepositoryServices
{
public:
    virtual ~ZDataSourceRepositoryServices() = default;

    // What a source outside any repository is served by: the standard estimate, and no one to tell.
    static const ZDataSourceRepositoryServices& Standalone();

    virtual void DetermineWhichMeasurementsNeedToShowChannelIDOnDataSourceNameChange(ZDataSource* source,
                                                                                     const QString& oldName,
                                                                                     const QString& newName);
    virtual void DetermineWhichMeasurementsNeedToShowSymbolChannelID();
    virtual void NotifyDataStorageOverflow();
    virtual void NotifyReceivedStopTime(ZDataSource* source);
    virtual unsigned int EstimateCountOfSamples(double period, bool hardwareTrigger) const;
    // Whether collection is started by the hardware trigger: the hardware manager's frame mode tells.
    virtual bool IsUsingHardwareTrigger() const;
};
