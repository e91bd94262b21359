#pragma once
#include "ExperimentUID.h"
#include "IDataMeasurement.h"
#include "ZDataAssociationContainer.h"
#include "ZDataChangedEventArgs.h"
#include "ZDataEnums.h"
#include "ZEventHandlerHost.h"
#include <QList>

class ZDataMeasurement;
class ZDataSet;

// The link through which a container follows one measurement: either all of its data sets or one
// specific set (optionally moving to each new set of a given run number). Every event of the
// measurement and of the followed sets becomes one call on the container. Inert without a measurement.
class ZDataAssociation : public ZEventHandlerHost
{
public:
    explicit ZDataAssociation(ZDataAssociationContainer* container);
    ~ZDataAssociation() override;

    ZDataAssociation(const ZDataAssociation&) = delete;
    ZDataAssociation& operator=(const ZDataAssociation&) = delete;

    // A measurement is never replaced: ClearMeasurement first.
    void SetMeasurement(ZData::IDataMeasurement* measurement);
    // Lets go of the measurement and its sets; the specific run number stays.
    void ClearMeasurement();
    void SetSpecificDataSetID(const ExperimentUID& id);
    void SetSpecificRunNumber(unsigned int run) { mSpecificRunNumber = run; }

    ZData::IDataMeasurement* GetMeasurement() const { return mMeasurement; }
    ZDataMeasurement* GetMeasurementObject() const { return mMeasurementObject; }
    ExperimentUID GetSpecificDataSetID() const { return mSpecificDataSetID; }
    unsigned int GetSpecificRunNumber() const { return mSpecificRunNumber; }
    bool HasSpecificDataSet() const;
    ZDataSet* GetSpecificDataSet() const;
    ZDataSet* GetDataSet(const ExperimentUID& id) const;
    QList<ExperimentUID> GetDataSetIDList(ZData::DataSetFilter::Enum filter) const;
    ZDataAssociationContainer* GetContainer() const { return mContainer; }

    bool GetForwardPreviewChanges() const { return mForwardPreviewChanges; }
    void SetForwardPreviewChanges(bool forward) { mForwardPreviewChanges = forward; }
    bool IsFrameCompleted() const { return mFrameCompleted; }

    void ConnectToDataSet(const ExperimentUID& id);
    void ConnectToAllDataSets();
    void DisconnectFromDataSet(ZDataSet* set);
    void DisconnectFromDataSet(const ExperimentUID& id);
    void DisconnectFromAllDataSets();

    // --- Handlers of the measurement's events ---
    void OnDataSourceDeleted(ZData::IDataSource& sender, ZData::ZDataSourceDeletedEventArgs& args);
    void OnDataSourceUndeleted(ZData::IDataSource& sender, ZData::ZDataSourceUndeletedEventArgs& args);
    void OnDataSetAdded(ZData::IDataMeasurement& sender, ZData::ZDataSetAddedEventArgs& args);
    void OnDataSetDeleted(ZData::IDataMeasurement& sender, ZData::ZDataSetDeletedEventArgs& args);
    void OnDataSetUndeleted(ZData::IDataMeasurement& sender, ZData::ZDataSetUndeletedEventArgs& args);
    void OnDefaultUnitChanged(ZData::IDataSource& sender, ZData::ZUnitChangedEventArgs& args);
    void OnBaseUnitChanged(ZData::IDataSource& sender, ZData::ZUnitChangedEventArgs& args);
    void OnDataSetsTrackRunsChanged(ZData::IDataMeasurement& sender,
                                    ZData::ZDataSetsTrackRunsChangedEventArgs& args);

    // --- Handlers of the followed sets' events ---
    void OnDataChanged(ZDataSet& set, ZData::ZDataChangedEventArgs& args);
    void OnDataSetCleared(ZDataSet& set, ZData::ZDataChangedEventArgs& args);
    void OnFrameStarted(ZDataSet& set);
    void OnFrameEnded(ZDataSet& set);

private:
    bool Follows(const ZDataSet& set) const;
    void SubscribeToMeasurement();
    void UnsubscribeFromMeasurement();

    ZData::IDataMeasurement* mMeasurement = nullptr;
    ZDataMeasurement* mMeasurementObject = nullptr;
    ExperimentUID mSpecificDataSetID;
    unsigned int mSpecificRunNumber = 0;
    ZDataAssociationContainer* mContainer = nullptr;
    bool mForwardPreviewChanges = false;
    bool mFrameCompleted = true;
};
