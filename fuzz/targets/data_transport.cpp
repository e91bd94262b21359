#include "FuzzTarget.h"

#include "IMeasurementDataTransport.h"
#include "IMultiMeasurementDataTransport.h"
#include "ZDataRepository.h"
#include "ZDataSet.h"
#include "ZDataValue.h"
#include "ZSensorMeasurement.h"

#include <QUuid>

#include <cstring>

namespace
{
const ExperimentUID kMeasurementID(QUuid(0x2c4e6a8b, 0x1d3f, 0x4a5b, 0x8c, 0x7d, 0x6e, 0x5f, 0x40, 0x31, 0x22,
                                         0x13));
const ExperimentUID kSetID(QUuid(0x5a6b7c8d, 0x9e0f, 0x4a1b, 0x8c, 0x2d, 0x3e, 0x4f, 0x50, 0x61, 0x72, 0x83));

template <class T> T Read(const uint8_t* data)
{
    T value;
    std::memcpy(&value, data, sizeof(T));
    return value;
}
} // namespace

// A received measurement transport: type (1 byte), starting index and count (4 bytes each, little-endian),
// time offset (a double), then the text. It is written into a fresh remote-run data set of a sensor
// column, and the set is read back into a transport again.
int FuzzOne(const uint8_t* data, size_t size)
{
    constexpr size_t kHeader = 1 + 4 + 4 + 8;
    if (size < kHeader)
        return 0;
    KavriFuzz::StagingFolder();
    static ZSensorMeasurement* measurement = []
    {
        ZDataValue::InitializeEnvironment();
        ZData::StartRepository();
        ZDataRepository* repository = dynamic_cast<ZDataRepository*>(ZData::Repository());
        auto* column = new ZSensorMeasurement(repository, kMeasurementID);
        repository->_AddDataSource(column);
        return column;
    }();
    measurement->StartCollectingRemoteData(kSetID, ZData::DataParameter::DataGroup::Run, 1,
                                           ZData::RecordingMode::Continuous);
    measurement->StopCollectinRemoteData();

    const QByteArray text(reinterpret_cast<const char*>(data + kHeader), int(size - kHeader));
    ZDataRepository* repository = dynamic_cast<ZDataRepository*>(ZData::Repository());
    std::unique_ptr<ZData::IMultiMeasurementDataTransport> received =
        repository->ConstructDataTransportObject();
    received->AddMeasurementDataTransportForWrite(
        kMeasurementID, kSetID, Read<quint32>(data + 1), Read<quint32>(data + 5),
        static_cast<ZData::DataTransportType::Enum>(data[0]), text.constData(), Read<double>(data + 9));
    const int result = repository->SynchronizeSensorMeasurementsViaDataTransport(1, received.get());

    ZDataSet* set = measurement->GetDataSet(kSetID);
    if (set == nullptr)
        KavriFuzz::Fail("the remote-run set is missing");
    // A transport is written whole or not at all; a time offset the set turns down comes after the values.
    const unsigned int written = set->GetDataSizeFullAccess();
    const quint32 count = Read<quint32>(data + 5);
    if (result == 0 ? written != count : written != 0 && written != count)
        KavriFuzz::Fail("a transport was written in part");
    std::unique_ptr<ZData::IMultiMeasurementDataTransport> sent =
        repository->GetDataTransportForSensorMeasurements(1, true, 0);
    for (int i = 0; i < sent->NumContainedMeasurements(); ++i)
    {
        ZData::IMeasurementDataTransport* transport = sent->GetMeasurementDataTransport(i);
        if (std::strlen(transport->GetEncodedDataForTransport()) > 0 && transport->GetDataCount() == 0)
            KavriFuzz::Fail("text without a count");
    }
    measurement->DeleteDataSetFromList(kSetID, false);
    return 0;
}
