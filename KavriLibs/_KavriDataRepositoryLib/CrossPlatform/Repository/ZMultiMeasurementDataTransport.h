#pragma once
#include "IMultiMeasurementDataTransport.h"
#include "ZMeasurementDataTransport.h"
#include <memory>
#include <vector>

class ZDataRepository;

namespace ZData
{
class IDataInfo;
class IDataMeasurement;
} // namespace ZData

// The transports of the sensor measurements of one run.
class ZMultiMeasurementDataTransport : public ZData::IMultiMeasurementDataTransport
{
public:
    // Values one transport for reading carries at most, unless unlimited.
    static constexpr unsigned int kCountLimit = 512;

    // repository keeps the run's measurements; null finds none.
    ZMultiMeasurementDataTransport(ZDataRepository* repository, bool unlimited);
    ~ZMultiMeasurementDataTransport() override;
    ZMultiMeasurementDataTransport(const ZMultiMeasurementDataTransport&) = delete;
    ZMultiMeasurementDataTransport& operator=(const ZMultiMeasurementDataTransport&) = delete;

    bool NewDataFound() const override { return mNewDataFound; }
    int NumContainedMeasurements() const override { return int(mTransports.size()); }
    ZData::IMeasurementDataTransport* GetMeasurementDataTransport(int index) const override;
    void AddMeasurementDataTransportForWrite(const ExperimentUID& measurementID,
                                             const ExperimentUID& dataSetID, unsigned int first,
                                             unsigned int count, ZData::DataTransportType::Enum type,
                                             char const* text, double timeOffset) override;

    void AddMeasurementDataTransportForRead(ZData::IDataMeasurement* measurement, ZData::IDataInfo* dataSet,
                                            int first, int previewLimit);
    unsigned int GetCountLimit() const { return mCountLimit; }

private:
    // Not owned: the repository outlives the transports it makes.
    ZDataRepository* mRepository;
    bool mNewDataFound = false;
    // 0: no limit.
    unsigned int mCountLimit;
    std::vector<std::unique_ptr<ZMeasurementDataTransport>> mTransports;
};
