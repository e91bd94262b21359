/*
 * Joins an abstract measurement interface to the class that implements it, both of which are bases
 * here. Calls that depend on a column's state pass straight to the member of the same name in
 * ZIndependentMeasurement, while the other answers are fixed values that ignore their arguments.
 * The class adds no data of its own, so a change to how associations or batches behave belongs in
 * the implementation class.
 */
#pragma once
#include "ExperimentUID.h"
#include "IIndependentMeasurement.h"
#include "ZDataMeasurementFamily.h"
#include "ZDataToken.h"
#include "ZIndependentMeasurement.h"
#include <QString>

// ZDataMeasurementFamily for the columns built on ZIndependentMeasurement (time, date-time, wavelength):
// forwards the independent-measurement operations to the base and gives the answers every such column
// shares. Such a column holds numbers and keeps one live data set per run of the columns it follows.
class ZIndependentMeasurementFamily
    : public ZDataMeasurementFamily<ZData::IIndependentMeasurement, ZIndependentMeasurement>
{
    typedef ZDataMeasurementFamily<ZData::IIndependentMeasurement, ZIndependentMeasurement> Family;

public:
    using Family::Family;

    // --- ZData::IIndependentMeasurement ---
    ZData::IIndependentMeasurement* GetIndependentMeasurementInterface() override { return this; }
    ZData::IndependentMeasurementType::Enum GetIndependentMeasurementType() const override
    {
        // The qualifier is needed here and in the forwarders below: the bare name would find this
        // override again and recurse without end.
        return ZIndependentMeasurement::GetIndependentMeasurementType();
    }
    void AddAssociation(const ZDataToken& token) override { ZIndependentMeasurement::AddAssociation(token); }
    // Declaring this overload hides the base's functions of the same name; the using-declaration
    // after it makes them callable again.
    void RemoveAssociation(const ZDataToken& token) override
    {
        ZIndependentMeasurement::RemoveAssociation(token);
    }
    using ZIndependentMeasurement::RemoveAssociation;
    void UpdateAssociationDataSet(const ZDataToken& token, const ExperimentUID& setID) override
    {
        ZIndependentMeasurement::UpdateAssociationDataSet(token, setID);
    }
    void BeginBatchAddRemove() override { ZIndependentMeasurement::BeginBatchAddRemove(); }
    void EndBatchAddRemove() override { ZIndependentMeasurement::EndBatchAddRemove(); }
    void SetInformationOnly(bool informationOnly) override
    {
        ZIndependentMeasurement::SetInformationOnly(informationOnly);
    }
    bool IsInformationOnly() const override { return ZIndependentMeasurement::IsInformationOnly(); }
    bool IsMaster() const override { return ZIndependentMeasurement::IsMaster(); }

    // --- ZData::IDataSource ---
    ZData::DataType::Enum GetDataType() const override { return ZData::DataType::Numbers; }
    bool IsLiveDataSource() const override { return true; }
    bool DataSetsTrackRuns() const override { return true; }
    bool IsCalculationDerived() const override { return false; }
    double GetResolution() const override { return ZIndependentMeasurement::GetResolution(); }

    // --- ZData::IDataMeasurement ---
    ZData::IndependentVariableType::Enum GetNaturalIndependentVariableType(ExperimentUID&) const override
    {
        // The ExperimentUID reference is left as the caller passed it, here and in the second
        // overload, so it must not be read as a result.
        return ZData::IndependentVariableType::RowIndex;
    }
    ZData::IndependentVariableType::Enum GetNaturalIndependentVariableType(const ExperimentUID&,
                                                                           ExperimentUID&) const override
    {
        return ZData::IndependentVariableType::RowIndex;
    }
    bool IsStartValueOnInterval(const ExperimentUID&) const override { return true; }
    // The rate is 0.0 whatever the set, so a caller must not divide by it unchecked.
    double GetSampleRate(const ExperimentUID&) const override { return 0.0; }
    ZData::BufferStorageType::Enum GetBufferStorageType() const override
    {
        return ZData::BufferStorageType::Numbers;
    }
    // Does nothing and leaves the ID argument unchanged, so a caller cannot take a new set's ID
    // from it.
    void CreatePredictionDataSet(ExperimentUID&, const QString&, unsigned int,
                                 ZData::IndependentVariableType::Enum) override
    {
    }
};
