/*
 * Keeps a listener apart from the class behind it: the listener needs only these callbacks, and
 * forward declarations are enough because the event arguments are passed by reference. Each call
 * also hands over the listener itself, so that an owner with several of them can tell which one
 * reports. An implementer has to override all the callbacks, since none has a default body.
 */
#pragma once

class ZRecoverableDataListener;

namespace ZData
{
class ZDataSetDeletedEventArgs;
class ZDataSetUndeletedEventArgs;
class ZDataSourceDeletedEventArgs;
class ZDataSourceTypeChangingArgs;
class ZDataSourceUndeletedEventArgs;
class ZUnitChangedEventArgs;
} // namespace ZData

// What a recoverable-data listener calls on the bundle that made it, when deleted data comes back through
// undo or is deleted for good.
class IRecoverableDataListenerOwner
{
public:
    virtual void NotifyDataSetRecovered(ZRecoverableDataListener& listener,
                                        ZData::ZDataSetUndeletedEventArgs& args) = 0;
    virtual void NotifyRecoverableDataSetPermanentlyDeleted(ZRecoverableDataListener& listener,
                                                            ZData::ZDataSetDeletedEventArgs& args) = 0;
    virtual void NotifyDataSourceRecovered(ZRecoverableDataListener& listener,
                                           ZData::ZDataSourceUndeletedEventArgs& args) = 0;
    virtual void NotifyRecoverableDataSourcePermanentlyDeleted(ZRecoverableDataListener& listener,
                                                               ZData::ZDataSourceDeletedEventArgs& args) = 0;
    virtual void NotifyDataTypeChangeReversal(ZRecoverableDataListener& listener,
                                              ZData::ZDataSourceTypeChangingArgs& args) = 0;
    virtual void NotifyBaseUnitChangeReversal(ZRecoverableDataListener& listener,
                                              ZData::ZUnitChangedEventArgs& args) = 0;
    virtual void NotifyRecoverableDataListenerDataSourceDeleted(ZRecoverableDataListener& listener,
                                                                ZData::ZDataSourceDeletedEventArgs& args) = 0;

protected:
    // Protected and not virtual, so an owner cannot be deleted through a pointer to this
    // interface; its lifetime is managed through its own class.
    ~IRecoverableDataListenerOwner() = default;
};
