#pragma once
#include "DataTransportType.h"
#include "ExperimentUID.h"
#include "IMeasurementDataTransport.h"
#include <memory>

class ZDataRepository;
class ZDataSet;

// One measurement's data set from a starting index on: for reading, the encoded range text made here; for
// writing, a received text that WriteDecodedData puts into the local data set.
class ZMeasurementDataTransport : public ZData::IMeasurementDataTransport
{
public:
    // repository keeps the measurement; null finds none.
    ZMeasurementDataTransport(ZDataRepository* repository, ZData::DataTransportType::Enum type,
                              const ExperimentUID& measurementID, const ExperimentUID& dataSetID,
                              unsigned int first, unsigned int previewLimit, unsigned int count,
                              double timeOffset, char const* textToDecode);
    ~ZMeasurementDataTransport() = default;
    ZMeasurementDataTransport(const ZMeasurementDataTransport&) = delete;
    ZMeasurementDataTransport& operator=(const ZMeasurementDataTransport&) = delete;

    ZData::DataTransportType::Enum GetDataTransportType() const override { return mType; }
    ZData::IDataMeasurement* GetDataMeasurement() const override;
    unsigned int GetStartingDataIndex() const override { return mFirst; }
    unsigned int GetDataCount() const override { return mCount; }
    double GetTimeOffset() const override { return mTimeOffset; }
    char const* GetEncodedDataForTransport() const override;
    unsigned int WriteDecodedData() const override;

    const ExperimentUID& GetMeasurementID() const { return mMeasurementID; }
    const ExperimentUID& GetDataSetID() const { return mDataSetID; }

    // Reading side: the range text of the values from the starting index on, at most the data count of
    // them (0: all) plus the newest preview values up to the preview limit.
    void EncodeData();
    double DetermineTimeOffset() const;
    void SetTimeOffset(double offset) { mTimeOffset = offset; }

private:
    ZDataSet* FindDataSet() const;
    bool CarriesIndependent() const { return mType == ZData::DataTransportType::IndependentAndDependent; }

    // Not owned: the repository outlives the transports it makes.
    ZDataRepository* mRepository;
    ZData::DataTransportType::Enum mType;
    ExperimentUID mMeasurementID;
    ExperimentUID mDataSetID;
    unsigned int mFirst;
    unsigned int mPreviewLimit;
    unsigned int mCount;
    double mTimeOffset;
    std::unique_ptr<char[]> mEncodedData;
    // Not owned: the caller keeps the received text alive until it has been written.
    char const* mTextToDecode;
};
