/*
 * Moves a range of one data set to and from Base64 text. On the reading side EncodeData picks the
 * range, stores the text and sets the count to what it holds, and DetermineTimeOffset supplies the
 * first time when the text carries no times. On the writing side WriteDecodedData checks the
 * received text against its count before the set is changed. Both sides look the set up by its IDs
 * whenever they need it, so no pointer to it is kept between calls.
 */
#include "ZMeasurementDataTransport.h"
#include "ZDataError.h"
#include "ZDataMeasurement.h"
#include "ZDataRepository.h"
#include "ZDataSet.h"
#include "ZDataValue.h"
#include <QtGlobal>
#include <cstring>

// Serves both directions: a reader passes a null text, a writer a preview limit of 0 and the
// received text with its count.
ZMeasurementDataTransport::ZMeasurementDataTransport(ZDataRepository* repository,
                                                     ZData::DataTransportType::Enum type,
                                                     const ExperimentUID& measurementID,
                                                     const ExperimentUID& dataSetID, unsigned int first,
                                                     unsigned int previewLimit, unsigned int count,
                                                     double timeOffset, char const* textToDecode)
    : mRepository(repository), mType(type), mMeasurementID(measurementID), mDataSetID(dataSetID),
      mFirst(first), mPreviewLimit(previewLimit), mCount(count), mTimeOffset(timeOffset),
      mTextToDecode(textToDecode)
{
}

ZData::IDataMeasurement* ZMeasurementDataTransport::GetDataMeasurement() const
{
    return mRepository == nullptr ? nullptr : mRepository->GetDataMeasurement(mMeasurementID);
}

char const* ZMeasurementDataTransport::GetEncodedDataForTransport() const
{
    // Before EncodeData has run there is no text, and callers get an empty string instead of null.
    return mEncodedData ? mEncodedData.get() : "";
}

// Null when the repository, the measurement or the set is missing; the callers then have nothing
// to read or write.
ZDataSet* ZMeasurementDataTransport::FindDataSet() const
{
    ZDataMeasurement* measurement =
        mRepository == nullptr ? nullptr : mRepository->GetActualDataMeasurement(mMeasurementID);
    return measurement == nullptr ? nullptr : measurement->GetDataSet(mDataSetID);
}

void ZMeasurementDataTransport::EncodeData()
{
    mEncodedData.reset();
    char* text = nullptr;
    unsigned int result = ZData::DataError::NoError;
    if (ZDataSet* set = FindDataSet())
    {
        if (mPreviewLimit != 0)
        {
            unsigned int size = 0;
            unsigned int nonPreviewSize = 0;
            set->GetPreviewDataInfo(size, nonPreviewSize);
            // Clamped because the subtraction is unsigned: with 40 final values and a start of 50
            // it would wrap to a huge count. With 100 final values and a start of 90, fresh is 10.
            const unsigned int fresh = nonPreviewSize < mFirst ? 0 : nonPreviewSize - mFirst;
            // The values behind the final ones are previews: size 120 with 100 final values leaves
            // 20, and a limit of 5 cuts them to 5.
            const unsigned int preview = qMin(size - nonPreviewSize, mPreviewLimit);
            if (fresh == 0 && preview > 0)
            {
                // Only the newest preview values; the starting index stays the requested one.
                mCount = preview;
                // With size 120 and 5 previews the text starts at value 115, even if the requested
                // start was 100.
                result =
                    set->GetBase64EncodedDataRange(size - preview, preview, 0, CarriesIndependent(), &text);
            }
            else if (fresh > 0)
            {
                // The count covers both parts: 10 fresh and 5 preview values give 15.
                mCount = fresh + preview;
                result = set->GetBase64EncodedDataRange(mFirst, fresh, preview, CarriesIndependent(), &text);
            }
        }
        else
        {
            const unsigned int size = set->GetDataSize();
            if (size > mFirst)
            {
                // The check above keeps this from wrapping. With size 700 and start 100, 600
                // values are available: a limit of 512 stays 512, while a limit of 0 becomes 600.
                const unsigned int available = size - mFirst;
                // A count of 0 wraps round to the largest value and so means all.
                if (mCount - 1 >= available)
                    mCount = available;
                result = set->GetBase64EncodedDataRange(mFirst, mCount, 0, CarriesIndependent(), &text);
            }
        }
    }
    // A missing set, an empty range and a failed encoding all end here with an empty text and
    // count 0. Without that reset the count would still show the limit passed in, and the
    // container would report new data.
    if (result != ZData::DataError::NoError || text == nullptr)
    {
        delete[] text;
        mEncodedData.reset(new char[1]{0});
        mCount = 0;
        return;
    }
    // Takes over the array the set allocated.
    mEncodedData.reset(text);
}

double ZMeasurementDataTransport::DetermineTimeOffset() const
{
    // Only a text without times that starts at value 0 needs the offset; otherwise the times are
    // in the text or the first one was not part of this range.
    if (mType != ZData::DataTransportType::DependentOnly || mFirst != 0)
        return 0.0;
    ZDataSet* set = FindDataSet();
    if (set == nullptr || !set->IndependentDataHasRegularInterval())
        return 0.0;
    ZDataValue first;
    set->GetIndependentValueAtIndex(0, first);
    return first.GetRealOrNaN();
}

unsigned int ZMeasurementDataTransport::WriteDecodedData() const
{
    ZDataSet* set = FindDataSet();
    if (set == nullptr)
        return ZData::DataError::NoError;
    // The text and its numbers come from another program: the type must be known and the text exactly as
    // long as the count says; the set itself refuses a range that starts beyond its values.
    if (mType != ZData::DataTransportType::DependentOnly &&
        mType != ZData::DataTransportType::IndependentAndDependent)
        return ZData::DataError::InvalidValue;
    // With a count of 0 the text is not looked at, so it may be null.
    if (mCount > 0)
    {
        if (mTextToDecode == nullptr)
            return ZData::DataError::InvalidValue;
        // With times included there are two numbers per value, so a count of 10 needs the length
        // for 20. Widening before doubling keeps a large count from wrapping in 32 bits.
        const quint64 expected =
            ZDataSet::Base64TextLength(CarriesIndependent() ? 2 * quint64(mCount) : mCount);
        // Looking one character past the expected length is enough to tell a longer text: if 16
        // are expected, 15 gives 15 and anything longer gives 17, without scanning to its end.
        if (quint64(strnlen(mTextToDecode, size_t(expected + 1))) != expected)
            return ZData::DataError::InvalidValue;
    }
    const unsigned int result =
        set->SetBase64DecodedDataRange(mFirst, mCount, CarriesIndependent(), mTextToDecode);
    if (result != ZData::DataError::NoError)
        return result;
    // With no value at index 0 there is no first time to move, and setting one would make up a sample.
    if (mTimeOffset != 0.0 && set->GetDataSizeFullAccess() > 0)
    {
        // Runs after the range is written, since that may be what creates value 0. The dependent
        // value is read first and put back, so only the time changes.
        ZDataValue dependent;
        set->GetDataAtIndexFullAccess(0, dependent);
        return set->_SetDataAtIndex(0, ZDataValue(mTimeOffset), dependent, true);
    }
    return ZData::DataError::NoError;
}
