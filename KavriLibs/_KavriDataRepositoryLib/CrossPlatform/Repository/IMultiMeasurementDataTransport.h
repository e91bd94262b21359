#pragma once
#include "DataTransportType.h"
#include "ExperimentUID.h"

namespace ZData
{
class IMeasurementDataTransport;

// One transport per measurement of a run.
class IMultiMeasurementDataTransport
{
public:
    virtual ~IMultiMeasurementDataTransport() = default;

    virtual bool NewDataFound() const = 0;
    virtual int NumContainedMeasurements() const = 0;
    // Null outside 0 .. NumContainedMeasurements() - 1.
    virtual IMeasurementDataTransport* GetMeasurementDataTransport(int index) const = 0;
    // Receiving side: `text` is not copied and must outlive the transport's WriteDecodedData. A measurement
    // the repository does not have adds nothing.
    virtual void AddMeasurementDataTransportForWrite(const ExperimentUID& measurementID,
                                                     const ExperimentUID& dataSetID, unsigned int first,
                                                     unsigned int count, DataTransportType::Enum type,
                                                     char const* text, double timeOffset) = 0;
};
} // namespace ZData
