#pragma once
#include "ZBundleDataChangedEventArgs.h"
#include "ZDataBundle2D.h"
#include "ZStatisticsInfo.h"

#include <QList>
#include <QPointF>
#include <QVector>

// A trace's bundle whose rows, collecting state, regular interval, uncertainty and statistics a test or a
// benchmark sets directly; everything else is the real x/y bundle, unconnected.
class TraceTestBundle : public ZDataBundle2D
{
public:
    TraceTestBundle() : ZDataBundle2D(nullptr, nullptr) {}

    void AddRow(double x, double y, unsigned int flags = 0);
    void AddRow(const ZDataValue& x, const ZDataValue& y);
    // Appends the rows and raises the change a recording raises for them.
    void Append(const QVector<QPointF>& rows);
    void RaiseChange(
        unsigned int first, unsigned int last, ZData::DataValueChangeAction::Enum change,
        ZData::BundleDataChangeAction::Enum cause = ZData::BundleDataChangeAction::MeasurementDataChanged);

    unsigned int GetAlignedDataSize() const override { return unsigned(xs.size()); }
    unsigned int GetAlignedNonPreviewDataSize() const override { return unsigned(xs.size()); }
    ZData::DataError::Enum GetDataPoint(unsigned int row, ZDataValue& x, ZDataValue& y) const override;
    ZData::DataError::Enum GetDataPointRangeAtIndex(unsigned int row, unsigned int& count,
                                                    QVector<ZDataValue>& xs,
                                                    QVector<ZDataValue>& ys) const override;
    // The rows where the test keeps them, as a bundle over stored columns lends its own, unless `lends` is
    // off.
    bool LendPointRangeOfInput(unsigned int input, unsigned int row, unsigned int count,
                               const ZDataValueRunVisitor& visit) const override;
    bool IsDiscreteData() const override { return discrete; }
    bool IsFullRealignment() const override { return false; }
    bool IsActivelyCollectingData() const override { return collecting; }
    bool IsActivelyReplayingData() const override { return false; }
    bool BundleHasRegularInterval() const override { return interval > 0.0; }
    double GetBundleRegularInterval() const override { return interval; }
    bool GetErrorVisibility(unsigned int input) const override { return input < 2 && errorVisible[input]; }
    void SetErrorVisibility(unsigned int input, bool visible) override;
    double GetErrorUncertaintyValueAtIndexFromInput(unsigned int input, unsigned int row,
                                                    ZData::ErrorUncertaintyValue::Enum side) const override;
    double GetErrorUncertainty(unsigned int input, ZData::ErrorUncertaintyValue::Enum side) const override;
    ZData::ErrorUncertaintyType::Enum GetErrorUncertaintyType(unsigned int input) const override;
    bool GetStatistics(unsigned int input, ZStatisticsInfo& info) const override;
    QList<ZSelection> GetSelectionList(unsigned int) const override { return {}; }

    QVector<ZDataValue> xs;
    QVector<ZDataValue> ys;
    bool discrete = true;
    bool lends = true;
    bool collecting = false;
    double interval = 0.0;
    bool errorVisible[2] = {false, false};
    // Per input: the amount above and below each value, or a percentage of it with percentType.
    double above[2] = {0.0, 0.0};
    double below[2] = {0.0, 0.0};
    bool percentType[2] = {false, false};
    // Per input: the minimum and maximum the statistics report; none when not set.
    QList<ZPhysicalQuantity> statistics[2];
};
