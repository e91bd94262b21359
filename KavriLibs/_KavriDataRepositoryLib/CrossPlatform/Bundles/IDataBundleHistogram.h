#pragma once
#include "IDataBundle2D.h"

namespace ZData
{
// A frequency distribution of one column read as an x/y bundle: input 0 holds each bin's lower edge,
// input 1 its count.
class IDataBundleHistogram : public IDataBundle2D
{
public:
    // How several histograms share one plot.
    enum HistogramBiningMode : unsigned int
    {
        Compare = 0, // side by side
        Single = 1,
        Stacked = 2
    };

    ~IDataBundleHistogram() override = default;

    virtual double GetBinSize() const = 0;
    // A size that is not a positive finite number is refused. Does not re-bin.
    virtual void SetBinSize(double size) = 0;
    virtual HistogramBiningMode GetHistogramMode() const = 0;
    virtual void SetHistogramMode(HistogramBiningMode mode) = 0;
    virtual void SetOffset(const QVector<ZDataValue>& offsets) = 0;
    // The raw count, at the bin's lower edge plus one.
    virtual DataError::Enum GetNonAdjustedDataPoint(unsigned int bin, ZDataValue& x, ZDataValue& y) const = 0;
    virtual void SetCompareModeCountAndIndex(unsigned int count, unsigned int index) = 0;
    virtual void ClearOffset() = 0;
    virtual void SetMinimumBinFixedValue(bool fixed) = 0;
    virtual void SetMinimumBinValue(double value) = 0;
    virtual void SetMaximumBinValue(double value) = 0;
    virtual double GetMaximumBinEdge() const = 0;
    virtual double GetMaximumBinValue() const = 0;
    virtual double GetMinimumBinValue() const = 0;
    virtual double GetMaximumDataPointValue() const = 0;
    virtual double GetMinimumDataPointValue() const = 0;
    virtual void SetDoNotBinData(bool doNot) = 0;
    virtual bool GetDoNotBinData() const = 0;
    virtual void SetNormalizationDivisor(double divisor) = 0;
    virtual double GetNormalizationDivisor() const = 0;
    virtual bool IsBinLayoutValid() const = 0;
    virtual double GetAutomaticMinimumBinValue() const = 0;
    virtual bool IsMaximumBinValueSet() const = 0;
    // Nothing while a binning runs.
    virtual void RebinData() = 0;
    virtual bool GetReservedFlag() const = 0;
    virtual void SetReservedFlag(bool flag) = 0;
    // The bars' middles (top or middle of a stacked segment) for the nearest-point finder.
    virtual DataError::Enum GetDataPointRangeAtIndexForHistogramNearestPoint(unsigned int start,
                                                                             unsigned int& count,
                                                                             QVector<ZDataValue>& xs,
                                                                             QVector<ZDataValue>& ys,
                                                                             bool& top) const = 0;
    // Lower edges and counts plus offsets, without shift or normalisation.
    virtual DataError::Enum GetDataPointRangeAtIndexForHistogramStackedMode(
        unsigned int start, unsigned int& count, QVector<ZDataValue>& xs, QVector<ZDataValue>& ys) const = 0;
    // Raises BundleDataChanged even when nothing changed; does not re-bin.
    virtual void SetNormalization(bool normalize) = 0;
    virtual bool GetNormalization() const = 0;
};
} // namespace ZData
