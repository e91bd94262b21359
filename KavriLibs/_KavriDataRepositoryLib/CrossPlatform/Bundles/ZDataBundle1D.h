/*
 * Serves a bundle that has a single input. The calls of the 1D interface take no row input number,
 * since there is only one column they can mean, while the calls of the general bundle interface
 * still take one and are overridden here for that same input. Connections come in through the
 * seam's token overloads and reach the protected overload, which works on the input object itself.
 * The nearest-point search is answered with empty bodies.
 */
#pragma once
#include "IDataBundle1D.h"
#include "ZDataBundleSeam.h"

// Exactly one input, made at construction and kept for the bundle's life, whose values are read directly.
class ZDataBundle1D : public ZDataBundleSeam, public ZData::IDataBundle1D
{
public:
    ZDataBundle1D(ZData::IDataStore* store, ZData::IDataBundleOwner* owner);
    ~ZDataBundle1D() override;

    // --- ZData::IDataBundle1D ---
    unsigned int GetDataSize() const override;
    // The count is passed by reference, so read it again after the call and do not rely on the
    // number handed in.
    ZData::DataError::Enum GetDataPointRangeAtIndex(unsigned int index, unsigned int& count,
                                                    QVector<ZDataValue>& values) const override;
    ZData::DataError::Enum GetCurrentDataValue(ZDataValue& value) const override;
    ZData::DataError::Enum GetCurrentDataValue(ZStringValue& value) const override;
    void ConfigureAdapterOffset(unsigned int input, double offset) override;
    // Nothing starts a search in this kind, so neither does anything.
    void StartFindNearestDataPoint(double) override {}
    void StopFindNearestDataPoint() override {}

    using ZDataBundleSeam::ConnectInputToData;
    using ZDataBundleSeam::GetDataTokenForInput;

    // --- ZData::IDataBundle: the single input's reads ---
    ZData::DataError::Enum GetDataFromInput(unsigned int input, unsigned int row,
                                            ZDataValue& value) const override;
    ZData::DataError::Enum GetDataFromInput(unsigned int input, unsigned int row,
                                            ZStringValue& value) const override;
    ZData::DataError::Enum GetDataRangeAtIndexFromInput(unsigned int input, unsigned int index,
                                                        unsigned int count,
                                                        QVector<ZDataValue>& values) const override;
    ZData::DataError::Enum GetDataRangeAtIndexFromInput(unsigned int input, unsigned int index,
                                                        unsigned int count,
                                                        QVector<ZStringValue>& values) const override;
    unsigned int GetDataSizeForInput(unsigned int input) const override;
    bool IsDiscreteData() const override;
    bool IsInputEmpty(unsigned int input) const override;
    bool IsInputDiscreteData(unsigned int input) const override;
    bool IsInputConnectedToDataSource(unsigned int input) const override;
    bool IsInputConnectedToData(unsigned int input) const override;
    bool IsInputDataSortedAsceding(unsigned int input) const override;
    // Declaring this overload would hide the seam's other overloads of the same name, so the
    // using-declaration above keeps them callable on this class.
    ZDataToken GetDataTokenForInput(unsigned int input, bool withDeleted) const override;
    ZData::DataSourceType::Enum GetSourceTypeOfInput(unsigned int input) const override;
    void RequestStatisticsEvent(unsigned int input) override;
    void CompleteAlignment() override;

    ZDataInput* GetSingleInput() const { return mSingleInput; }

protected:
    // Protected, although other overloads of the name are public through the using-declaration:
    // callers connect by those, and this one takes the resolved input and source.
    void ConnectInputToData(ZDataInput* input, ZData::IDataSource* source, const ExperimentUID& setID,
                            bool setIDAsGiven, bool raiseEvents, bool replacing, bool replaceFlag) override;
    ZData::IIndependentMeasurement*
    CreateIndependentMeasurement(ZData::IndependentMeasurementType::Enum kind) override;

private:
    // The repository takes the proxy back; the bundle must not reach it again.
    void ReleaseProxy(ZData::IIndependentMeasurement* proxy);

    // A plain pointer that starts as null, so GetSingleInput hands out null until an input has
    // been assigned.
    ZDataInput* mSingleInput = nullptr;
};
