#pragma once
#include "ExperimentUID.h"
#include "ZUnitType.h"
#include "ZEventHandlerHost.h"
#include <memory>

class IRecoverableDataListenerOwner;
class QDomDocument;

namespace ZData
{
class IDataMeasurement;
class IDataSource;
class ZDataSetDeletedEventArgs;
class ZDataSetUndeletedEventArgs;
class ZDataSourceDeletedEventArgs;
class ZDataSourceTypeChangingArgs;
class ZDataSourceUndeletedEventArgs;
class ZUnitChangedEventArgs;
} // namespace ZData

// Waits on a data source for the undo of a change that took a bundle input's data away, and calls the
// bundle back with the input's state saved before the change. Lives on the GUI thread.
class ZRecoverableDataListener : public ZEventHandlerHost
{
public:
    enum Kind : unsigned int
    {
        None = 0,
        DataSetRecovery = 1,
        DataSourceRecovery = 2,
        TypeChangeReversal = 3,
        BaseUnitChangeReversal = 4
    };
    // The element the saved input state sits in.
    static const char* const kSaveStateElement;

    ZRecoverableDataListener(IRecoverableDataListenerOwner* owner, unsigned int inputIndex);
    ~ZRecoverableDataListener() override;

    ZRecoverableDataListener(const ZRecoverableDataListener&) = delete;
    ZRecoverableDataListener& operator=(const ZRecoverableDataListener&) = delete;

    // Each takes ownership of the document, also when the source is null.
    void ListenForDataSetRecovery(ZData::IDataSource* source, const ExperimentUID& dataSetID,
                                  QDomDocument* state);
    void ListenForDataSourceRecovery(ZData::IDataSource* source, const ExperimentUID& dataSetID,
                                     QDomDocument* state);
    void ListenForDataTypeChangeReversal(ZData::IDataSource* source, QDomDocument* state);
    void ListenForBaseUnitChangeReversal(ZData::IDataSource* source, ZData::UnitType::Enum savedUnit);

    void DisconnectFromDataSource();
    // Kinds 3 and 4: only the newest listener of an input answers the next reversal.
    void SuspendListening();
    void RestoreListening();

    unsigned int GetKind() const { return mKind; }
    unsigned int GetInputIndex() const { return mInputIndex; }
    ZData::IDataSource* GetDataSource() const { return mSource; }
    const ExperimentUID& GetDataSetID() const { return mDataSetID; }
    QDomDocument* GetSavedState() const { return mSavedState.get(); }
    ZData::UnitType::Enum GetSavedUnit() const { return mSavedUnit; }
    bool IsSuspended() const { return mSuspended; }

    void OnDataSetUndeleted(ZData::IDataMeasurement& sender, ZData::ZDataSetUndeletedEventArgs& args);
    void OnDataSetDeleted(ZData::IDataMeasurement& sender, ZData::ZDataSetDeletedEventArgs& args);
    void OnDataSourceDeleted(ZData::IDataSource& sender, ZData::ZDataSourceDeletedEventArgs& args);
    void OnDataSourceUndeleted(ZData::IDataSource& sender, ZData::ZDataSourceUndeletedEventArgs& args);
    void OnDataSourceTypeChanging(ZData::IDataSource& sender, ZData::ZDataSourceTypeChangingArgs& args);
    void OnBaseUnitChanged(ZData::IDataSource& sender, ZData::ZUnitChangedEventArgs& args);

private:
    void Listen(Kind kind, ZData::IDataSource* source, const ExperimentUID& dataSetID, QDomDocument* state,
                ZData::UnitType::Enum savedUnit);
    void Subscribe(bool on);
    void SubscribeReversal(bool on);

    IRecoverableDataListenerOwner* mOwner;
    unsigned int mKind = None;
    unsigned int mInputIndex;
    ZData::IDataSource* mSource = nullptr;
    ExperimentUID mDataSetID;
    std::unique_ptr<QDomDocument> mSavedState;
    ZData::UnitType::Enum mSavedUnit = ZData::UnitType::None;
    bool mSuspended = false;
};
