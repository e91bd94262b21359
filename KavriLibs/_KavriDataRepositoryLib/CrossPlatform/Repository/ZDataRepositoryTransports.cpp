/*
 * Builds the transports that carry one run's sensor values out of the repository, and writes
 * received ones back into it. For reading, the list of sources is walked once and every matching
 * data set is handed to the container, which encodes it on the spot, so the returned object
 * already holds its texts. For writing, the caller takes an empty container from
 * ConstructDataTransportObject, fills it, and passes it to
 * SynchronizeSensorMeasurementsViaDataTransport.
 */
#include "IDataInfo.h"
#include "IMeasurementDataTransport.h"
#include "ZDataMeasurement.h"
#include "ZDataRepository.h"
#include "ZMultiMeasurementDataTransport.h"

namespace
{
// The sensor measurements' data sets of a run, deleted measurements included, in list order.
template <class Visit>
void ForEachSensorRunSet(const QList<ZDataSource*>& sources, unsigned int run, Visit visit)
{
    for (ZDataSource* source : sources)
    {
        if (source->GetDataSourceType() != ZData::DataSourceType::SensorMeasurement)
            continue;
        // The type tag alone does not prove the class, so a source that is not a ZDataMeasurement
        // is skipped here.
        auto* measurement = dynamic_cast<ZDataMeasurement*>(source);
        if (measurement == nullptr)
            continue;
        // A measurement without a data set in this run gives null and is left out, so visit can
        // use both pointers unchecked.
        if (ZData::IDataInfo* set = measurement->GetDataInfo(ZData::DataParameter::DataGroup::Run, run))
            visit(measurement, set);
    }
}
} // namespace

std::unique_ptr<ZData::IMultiMeasurementDataTransport>
ZDataRepository::GetDataTransportForSensorMeasurements(unsigned int runNumber, bool unlimited,
                                                       int previewLimit)
{
    auto transport = std::make_unique<ZMultiMeasurementDataTransport>(this, unlimited);
    ForEachSensorRunSet(GetDataSourceList(), runNumber,
                        [&](ZDataMeasurement* measurement, ZData::IDataInfo* set)
                        {
                            // Reading starts at value 0. A set without values still gets a
                            // transport, with count 0, unlike in the variant with starting
                            // indexes.
                            transport->AddMeasurementDataTransportForRead(
                                measurement->GetDataMeasurementInterface(), set, 0, previewLimit);
                        });
    return transport;
}

std::unique_ptr<ZData::IMultiMeasurementDataTransport>
ZDataRepository::GetDataTransportForSensorMeasurementsAtIndex(
    unsigned int runNumber, bool unlimited, const QMap<ExperimentUID, unsigned int>& startIndexes)
{
    auto transport = std::make_unique<ZMultiMeasurementDataTransport>(this, unlimited);
    ForEachSensorRunSet(GetDataSourceList(), runNumber,
                        [&](ZDataMeasurement* measurement, ZData::IDataInfo* set)
                        {
                            if (!set->HasData())
                                return;
                            // A measurement missing from the map is read from its beginning. With
                            // a starting index of 100, values 0 to 99 are left out.
                            const unsigned int first = startIndexes.value(measurement->GetDataSourceID(), 0);
                            transport->AddMeasurementDataTransportForRead(
                                measurement->GetDataMeasurementInterface(), set, int(first), 0);
                        });
    return transport;
}

std::unique_ptr<ZData::IMultiMeasurementDataTransport> ZDataRepository::ConstructDataTransportObject()
{
    // The limit flag matters only for reading; a transport added for writing takes its count from
    // the caller.
    return std::make_unique<ZMultiMeasurementDataTransport>(this, false);
}

// The run number is not used, because each transport names its own measurement and data set. A
// null transport counts as nothing to do.
int ZDataRepository::SynchronizeSensorMeasurementsViaDataTransport(
    unsigned int, ZData::IMultiMeasurementDataTransport* transport)
{
    if (transport == nullptr)
        return ZData::DataError::NoError;
    // Every transport is written; the first refusal is passed on.
    unsigned int result = ZData::DataError::NoError;
    for (int i = 0; i < transport->NumContainedMeasurements(); ++i)
    {
        const unsigned int written = transport->GetMeasurementDataTransport(i)->WriteDecodedData();
        if (result == ZData::DataError::NoError)
            result = written;
    }
    return int(result);
}
