/*
 * Collects the transports of several measurements and owns them. Adding for reading encodes the
 * range at once and records whether any values were found; adding for writing only stores the
 * received text's pointer and numbers, and the data set changes later, when WriteDecodedData is
 * called on the transport.
 */
#include "ZMultiMeasurementDataTransport.h"
#include "IDataInfo.h"
#include "IDataMeasurement.h"
#include "IDataSource.h"
#include "ZDataRepository.h"

ZMultiMeasurementDataTransport::ZMultiMeasurementDataTransport(ZDataRepository* repository, bool unlimited)
    : mRepository(repository), mCountLimit(unlimited ? 0 : kCountLimit)
{
}

ZMultiMeasurementDataTransport::~ZMultiMeasurementDataTransport() = default;

ZData::IMeasurementDataTransport* ZMultiMeasurementDataTransport::GetMeasurementDataTransport(int index) const
{
    // Checked before the cast, which would turn -1 into a huge index. The returned pointer stays
    // owned by this container.
    if (index < 0 || index >= NumContainedMeasurements())
        return nullptr;
    return mTransports[size_t(index)].get();
}

void ZMultiMeasurementDataTransport::AddMeasurementDataTransportForWrite(
    const ExperimentUID& measurementID, const ExperimentUID& dataSetID, unsigned int first,
    unsigned int count, ZData::DataTransportType::Enum type, char const* text, double timeOffset)
{
    // An unknown measurement is dropped without a report; the number of contained measurements
    // just does not grow.
    if (mRepository == nullptr || mRepository->GetDataMeasurement(measurementID) == nullptr)
        return;
    mTransports.push_back(std::make_unique<ZMeasurementDataTransport>(
        mRepository, type, measurementID, dataSetID, first, 0, count, timeOffset, text));
}

void ZMultiMeasurementDataTransport::AddMeasurementDataTransportForRead(ZData::IDataMeasurement* measurement,
                                                                        ZData::IDataInfo* dataSet, int first,
                                                                        int previewLimit)
{
    if (measurement == nullptr || dataSet == nullptr)
        return;
    // At a regular interval the times follow from the interval and the first time, so they are not
    // sent.
    const auto type = dataSet->IndependentDataHasRegularInterval()
                          ? ZData::DataTransportType::DependentOnly
                          : ZData::DataTransportType::IndependentAndDependent;
    // Negative arguments become 0; cast directly, -3 would turn into 4294967293.
    auto transport = std::make_unique<ZMeasurementDataTransport>(
        mRepository, type, measurement->GetDataSourceID(), dataSet->GetDataSetID(), unsigned(qMax(first, 0)),
        unsigned(qMax(previewLimit, 0)), mCountLimit, 0.0, nullptr);
    // Must come before the count is tested, since until then the count is still the limit.
    transport->EncodeData();
    transport->SetTimeOffset(transport->DetermineTimeOffset());
    if (transport->GetDataCount() != 0)
        mNewDataFound = true;
    mTransports.push_back(std::move(transport));
}
