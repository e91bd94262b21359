/*
 * Supplies an input owner whose notifications have empty bodies, so that a derived class overrides
 * just the calls its test follows. The queries give neutral answers: owner value 0, no selections,
 * the null set ID for an error input, and an untouched list of independent measurements. The one
 * piece of state is the store pointer, which the inputs get back exactly as the test set it.
 */
#pragma once
#include "IInputOwner.h"
#include "ZDataIdentifiers.h"

namespace KavriTest
{
// An input owner that ignores every notification and reports itself aligned; a test's bundle overrides
// the calls it follows.
class SilentInputOwner : public IInputOwner
{
public:
    void NotifyDataSetAdded(ZDataInput&, ZData::ZDataSetAddedEventArgs&) override {}
    void NotifyDataSetDeleted(ZDataInput&, ZData::ZDataSetDeletedEventArgs&) override {}
    void NotifyBaseUnitChanged(ZDataInput&, ZData::ZUnitChangedEventArgs&) override {}
    void NotifyDataSourceDeleted(ZDataInput&, ZData::ZDataSourceDeletedEventArgs&) override {}
    void NotifyDataSourceTypeChanging(ZDataInput&, ZData::ZDataSourceTypeChangingArgs&) override {}
    void NotifyDataValuesChanged(ZDataInput&, ZData::ZDataChangedEventArgs&) override {}
    void NotifyDataAttributeChanged(ZDataInput&, ZData::ZDataChangedEventArgs&) override {}
    void NotifyFrameStarted(ZDataInput&) override {}
    void NotifyFrameDone(ZDataInput&) override {}
    void NotifyUsageDataTypeChanged(ZDataInput&, ZData::ZUserEnteredDataTypeChangedEventArgs&) override {}
    void NotifyStatisticsChanged(ZDataInput&, ZData::ZDataStatsEventArgs&) override {}
    void NotifyNumberFormatterChanged(ZDataInput&, ZData::ZInputNumberFormatterChangedEventArgs&) override {}
    void
    NotifyMeasurementIndependentVariableTypeChanged(ZDataInput&,
                                                    ZData::ZIndependentVariableTypeChangedEventArgs&) override
    {
    }
    void NotifyErrorOptionsChanged(ZDataInput&, ZData::ZErrorOptionsChangedEventArgs&) override {}
    void GetListOfIndependentTypeMeasurements(QList<ZData::IIndependentMeasurement*>&) const override {}
    unsigned int GetOwnerValue() const override { return 0; }
    // A bundle that runs a real aligner has to override this, as AlignerTestBundle does; with the
    // fixed answer its inputs would be told they are aligned while rows are still waiting.
    bool IsAligned() const override { return true; }
    bool AnyInputHasSelections() const override { return false; }
    ExperimentUID GetDataSetForErrorInput(unsigned int, ZData::ErrorUncertaintyValue::Enum,
                                          ZDataToken) override
    {
        return ZData::NullSetID;
    }
    void NotifyBufferedWriteFailed(ZDataInput&, ZData::DataError::Enum) override {}
    // The pointer is handed out without ownership: nothing here deletes it, so the test keeps the
    // store alive for as long as an input may ask for it.
    ZData::IDataStore* GetDataStore() const override { return store; }

    // The repository the inputs find their sources in; none unless a test hands one.
    ZData::IDataStore* store = nullptr;
};
} // namespace KavriTest
