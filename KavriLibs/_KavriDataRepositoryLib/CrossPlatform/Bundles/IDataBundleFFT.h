#pragma once
#include "IDataBundle2D.h"
#include "ZDataError.h"
#include "ZDataValue.h"

namespace ZData
{
// The amplitude spectrum of one measured column as an x/y view: input 0 frequencies, input 1 amplitudes.
class IDataBundleFFT : public IDataBundle2D
{
public:
    ~IDataBundleFFT() override = default;

    virtual void SetNormalization(bool normalize) = 0;
    virtual void IncreaseSampleSize() = 0;
    virtual void DecreaseSampleSize() = 0;
    virtual unsigned int GetIdealSampleRequired() const = 0;
    virtual bool GetNormalization() const = 0;
    virtual unsigned int GetLastBuffPos() const = 0;
    virtual void SetBinSizeBasedOnXAxis(double minimum, double maximum, ZDataValue samplingFrequency,
                                        bool force) = 0;
    virtual unsigned int GetBuffPosSize() const = 0;
    virtual bool IsBufferFilling() const = 0;
    virtual unsigned int GetCurrentSampleRequired() const = 0;
    // 3 wraps to 0.
    virtual void NextUpdateMode() = 0;
    virtual bool GetAuxiliaryFlag() const = 0;
    virtual unsigned int GetUpdateMode() const = 0;
    virtual void ResetBufferCounters() = 0;
    virtual void CalculateFFTWithExistingData() = 0;
    // x in hertz, whatever the display unit of input 0.
    virtual DataError::Enum GetDataAtFrequency(double frequency, ZDataValue& x, ZDataValue& y) const = 0;
    virtual void SetMaxPossibleNumberOfSamples(int maximum) = 0;
    // False, and nothing changes, for a count above the largest sample count.
    virtual bool SetBinCount(unsigned int count) = 0;
    virtual IDataBundle* GetSourceBundle() const = 0;
};
} // namespace ZData
