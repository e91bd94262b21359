#pragma once
#include "DataTransportType.h"

namespace ZData
{
class IDataMeasurement;

// The new values of one measurement's data set as text, carried between two copies of the repository.
class IMeasurementDataTransport
{
public:
    virtual DataTransportType::Enum GetDataTransportType() const = 0;
    virtual IDataMeasurement* GetDataMeasurement() const = 0;
    virtual unsigned int GetStartingDataIndex() const = 0;
    virtual unsigned int GetDataCount() const = 0;
    virtual double GetTimeOffset() const = 0;
    virtual char const* GetEncodedDataForTransport() const = 0;
    // Writes the received text into the local data set; 0 or the refusal's ZData::DataError code.
    virtual unsigned int WriteDecodedData() const = 0;

protected:
    // The owner deletes the concrete transports.
    ~IMeasurementDataTransport() = default;
};
} // namespace ZData
