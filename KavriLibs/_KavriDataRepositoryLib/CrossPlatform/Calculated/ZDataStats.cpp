#include "ZDataStats.h"
#include "DomUtils.h"
#include <QDomElement>

namespace
{
// Flag and value attribute of each saved statistic, in order.
const char* const kAttributes[ZDataStats::kSavedCount][2] = {
    {"StatMinValid", "StatMin"},       {"StatMaxValid", "StatMax"},     {"StatMeanValid", "StatMean"},
    {"StatStdDevValid", "StatStdDev"}, {"StatCountValid", "StatCount"}, {"StatModeValid", "StatMode"},
    {"StatAreaValid", "StatArea"}};
constexpr unsigned int kPercentOfCompleteResult = 100;
} // namespace

ZDataStats::ZDataStats() : mCurrent(ZStatisticsInfo().statistics) {}

void ZDataStats::Save(QDomElement& element)
{
    for (int i = 0; i < kSavedCount && i < mCurrent.size(); ++i)
    {
        const ZPhysicalQuantity& quantity = mCurrent[i];
        DomUtils::WriteBool(element, QLatin1String(kAttributes[i][0]), quantity.IsValid());
        DomUtils::SetAttribute(element, QLatin1String(kAttributes[i][1]),
                               QString::number(quantity.GetRealOrNaN(), 'g', 16));
    }
}

void ZDataStats::Open(QDomElement& element)
{
    for (int i = 0; i < kSavedCount; ++i)
    {
        bool valid = false;
        DomUtils::ReadBool(element, QLatin1String(kAttributes[i][0]), valid);
        bool ok = false;
        double value = element.attribute(QLatin1String(kAttributes[i][1])).toDouble(&ok);
        if (!ok)
            value = 0.0;
        ZPhysicalQuantity quantity(value, ZData::UnitType::Unitless);
        quantity.SetValid(valid);
        mCurrent[i] = quantity;
    }
    mComplete = true;
    mPercentComplete = kPercentOfCompleteResult;
}
