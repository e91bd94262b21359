#include "ZRenderSet.h"

#include "IDataSource.h"
#include "IRepository.h"
#include "UndoLinearAxisChange.h"
#include "ZLinearAxis.h"
#include "ZPhysicalQuantity.h"
#include "ZPlotArea.h"
#include "ZUndoStack.h"

#include <QDomDocument>
#include <QDomElement>
#include <cmath>

QString ZRenderSet::GetMeasurementNameFromToken(ZDataToken token)
{
    ZData::IRepository* repository = ZData::Repository();
    ZData::IDataSource* source =
        repository != nullptr ? repository->GetDataSource(token.GetDataSourceID()) : nullptr;
    if (source == nullptr)
        return ZRenderSetUITextProvider().GetUnknownDataSourceText();
    return source->GetMeasurementName();
}

void ZRenderSet::UserRequestedChangeOfIndependentMeasurement(ZDataToken&, ZDataToken&) {}

void ZRenderSet::SetIndependentAxisMeasurement(ZDataToken token, bool)
{
    mIndependentMeasurementToken = token;
}

void ZRenderSet::SetIndependentAxisUnitOfMeasure(ZData::UnitType::Enum unit)
{
    mIndependentUnit = unit;
}

void ZRenderSet::SetIndependentAxisAdapterToken(const ZAdapterToken& adapter)
{
    mIndependentAdapter = adapter;
}

void ZRenderSet::UserRequestedShowSelectedDataSet(ZAvailableDataSetListItem, bool, bool) {}

void ZRenderSet::UserRequestedLockSelectedDataSet(ZAvailableDataSetListItem, bool, bool) {}

void ZRenderSet::UserRequestedChangeOfOffsetToActiveRenderers(IPlotAreaBehaviorControl::AffectedAxisChoice,
                                                              IPlotAreaUndoableControls::RendererOffSetChange,
                                                              double)
{
}

void ZRenderSet::UserRequestedChangeOfSmoothingToActiveRenderers(int) {}

void ZRenderSet::UserRequestedChangeOfShowAreaUnderCurve(bool) {}

void ZRenderSet::UserRequestedChangeOfCurveFitToActiveRenderers(ZPlotAreaSupportedCurveFits, bool, bool) {}

void ZRenderSet::UserRequestedChangeOfCurveFitVisibilityToActiveRenderers(bool) {}

bool ZRenderSet::GetDataUnitMinimumsAndMaximums(ZPointEx<double>&, ZPointEx<double>&, bool& hasDependentData)
{
    hasDependentData = false;
    return false;
}

void ZRenderSet::UICommandToAdjustScalesToFitData(bool vertical, bool horizontal)
{
    ZPointEx<double> minimum;
    ZPointEx<double> maximum;
    bool found = false;
    if (!GetDataUnitMinimumsAndMaximums(minimum, maximum, found))
        return;
    QList<ZPhysicalQuantity> independent{ZPhysicalQuantity(minimum.x, ZData::UnitType::Unitless),
                                         ZPhysicalQuantity(maximum.x, ZData::UnitType::Unitless)};
    QList<ZPhysicalQuantity> dependent{ZPhysicalQuantity(minimum.y, ZData::UnitType::Unitless),
                                       ZPhysicalQuantity(maximum.y, ZData::UnitType::Unitless)};
    UICommandToAdjustScalesToFitData(vertical, horizontal, independent, dependent);
}

void ZRenderSet::UICommandToAdjustScalesToFitData(bool vertical, bool horizontal,
                                                  QList<ZPhysicalQuantity>& independentRange,
                                                  QList<ZPhysicalQuantity>& dependentRange)
{
    ZUndoStack* stack = ZUndoStack::Instance();
    stack->BeginMacro(GetAdjustScalesToFitDataText());
    auto fit = [stack](ZLinearAxis* axis, const QList<ZPhysicalQuantity>& range)
    {
        auto* record = new UndoLinearAxisChange(axis, false, false);
        if (axis != nullptr && range.size() >= 2)
            axis->SetUnitMinimumAndMaximumValues(range[0].GetValue(), range[1].GetValue());
        record->UpdateRedo();
        stack->Push(record);
    };
    if (vertical && !dependentRange.isEmpty())
        fit(GetDependentAxis(), dependentRange);
    if (horizontal && !independentRange.isEmpty())
        fit(GetIndependentAxis(), independentRange);
    stack->EndMacro();
}

void ZRenderSet::DirectCommandToAdjustScalesToFitData(bool vertical, bool horizontal)
{
    ZPointEx<double> minimum;
    ZPointEx<double> maximum;
    bool found = false;
    if (!GetDataUnitMinimumsAndMaximums(minimum, maximum, found))
        return;
    if (vertical && GetDependentAxis() != nullptr)
        GetDependentAxis()->SetUnitMinimumAndMaximumValues(minimum.y, maximum.y);
    if (horizontal && GetIndependentAxis() != nullptr)
        GetIndependentAxis()->SetUnitMinimumAndMaximumValues(minimum.x, maximum.x);
}

void ZRenderSet::SetCommandedScaleValuesToDataRange() {}

void ZRenderSet::ScaleToFitNewDataStatisticsAvailable(QList<ZPhysicalQuantity>&, QList<ZPhysicalQuantity>&) {}

namespace
{
void DescribeRange(double low, double high, ZLinearAxisEnums::ScaleValueDistribution& distribution,
                   double& lowRatio, double& highRatio)
{
    if (low <= 0.0 && high >= 0.0)
    {
        if (high >= std::fabs(low))
        {
            distribution = ZLinearAxisEnums::MostlyPositive;
            lowRatio = 1.0;
            highRatio = high != 0.0 ? std::fabs(low / high) : 0.0;
        }
        else
        {
            distribution = ZLinearAxisEnums::MostlyNegative;
            highRatio = 1.0;
            lowRatio = std::fabs(high / low);
        }
    }
    else if (high < 0.0)
    {
        distribution = ZLinearAxisEnums::AllNegative;
        lowRatio = 0.0;
        highRatio = high / low;
    }
    else
    {
        distribution = ZLinearAxisEnums::AllPositive;
        lowRatio = low / high;
        highRatio = 0.0;
    }
}
} // namespace

bool ZRenderSet::GetScalingRatios(ZLinearAxisEnums::ScaleValueDistribution& xDistribution, double& xLow,
                                  double& xHigh, ZLinearAxisEnums::ScaleValueDistribution& yDistribution,
                                  double& yLow, double& yHigh)
{
    ZPointEx<double> minimum;
    ZPointEx<double> maximum;
    bool found = false;
    GetDataUnitMinimumsAndMaximums(minimum, maximum, found);
    if (!found)
    {
        minimum = ZPointEx<double>(-1.0, -1.0);
        maximum = ZPointEx<double>(10.0, 1.0);
    }
    DescribeRange(minimum.x, maximum.x, xDistribution, xLow, xHigh);
    DescribeRange(minimum.y, maximum.y, yDistribution, yLow, yHigh);
    return found;
}

void ZRenderSet::SetScalingRatios(ZLinearAxisEnums::ScaleValueDistribution, double, double,
                                  ZLinearAxisEnums::ScaleValueDistribution, double, double, QPointF&, bool,
                                  bool)
{
}

void ZRenderSet::SaveAttributes(QDomElement& parent)
{
    if (parent.isNull())
        return;
    QDomElement element = parent.ownerDocument().createElement(QStringLiteral("ZRenderSet"));
    parent.appendChild(element);
}

void ZRenderSet::RestoreAttributes(QDomElement&) {}
