/*
 * Declares a record of one condition's settings, tied to the identifier of a data source and to an
 * owner. The deletion and undeletion of a source arrive at the two handler methods, and the
 * getters let the saved values be read back afterwards. There are no public setters, so outside
 * code can read the saved values but not change them one by one.
 */
#pragma once
#include "ExperimentUID.h"
#include "ZDataEnums.h"
#include "ZEventHandlerHost.h"

class IRecoverableConditionDataSourceListenerOwner;
namespace Conditions
{
class ICondition;
}
namespace ZData
{
class IDataSource;
class ZDataSourceDeletedEventArgs;
class ZDataSourceUndeletedEventArgs;
} // namespace ZData

// Keeps what a condition was set to when its data source was deleted, and gives it back to the owner
// when the deletion is undone.
class ZRecoverableConditionDataSourceListener : public ZEventHandlerHost
{
public:
    ZRecoverableConditionDataSourceListener(ZData::IDataSource* source, Conditions::ICondition* condition,
                                            IRecoverableConditionDataSourceListenerOwner* owner);
    ~ZRecoverableConditionDataSourceListener() override;

    ZRecoverableConditionDataSourceListener(const ZRecoverableConditionDataSourceListener&) = delete;
    ZRecoverableConditionDataSourceListener&
    operator=(const ZRecoverableConditionDataSourceListener&) = delete;

    void GetConditionInfo(Conditions::ICondition* condition);
    // Finds the source, live or deleted, by its identifier.
    void AddEventHandlers();
    void AddEventHandlers(ZData::IDataSource* source);
    void RemoveEventHandlers();

    bool IsListening() const { return mListening; }
    // Returns a reference into this object, so copy the identifier if it has to outlive the
    // listener.
    const ExperimentUID& GetDataSourceID() const { return mDataSource; }
    ZData::TriggerMode::Enum GetBehavior() const { return mBehavior; }
    double GetThreshold() const { return mThreshold; }
    bool GetKeepPreData() const { return mKeepPreData; }
    double GetDataLength() const { return mDataLength; }

    void OnDataSourceDeleted(ZData::IDataSource& source, ZData::ZDataSourceDeletedEventArgs& args);
    void OnDataSourceUndeleted(ZData::IDataSource& source, ZData::ZDataSourceUndeletedEventArgs& args);

private:
    ZData::IDataSource* FindSource() const;
    void Detach(ZData::IDataSource& source);

    bool mListening = false;
    // Held as an identifier and not as a pointer, so it can still name the source while that
    // source is deleted.
    ExperimentUID mDataSource;
    ZData::TriggerMode::Enum mBehavior = ZData::TriggerMode::IsAbove;
    double mThreshold = 0.0;
    bool mKeepPreData = false;
    double mDataLength = 0.0;
    // Unlike the other plain fields it has no default value here, so a constructor has to set it.
    IRecoverableConditionDataSourceListenerOwner* mOwner;
};
