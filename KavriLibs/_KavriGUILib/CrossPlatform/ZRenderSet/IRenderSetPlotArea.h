#pragma once
#include "IRenderSetOwner.h"
#include "IRendererPlotArea.h"
#include "ZAxisUsage.h"
#include "ZDataToken.h"

#include <QList>
#include <QString>

class IPlotAreaBehaviorControl;
class IPlotAreaOwner;
class ZLinearAxis;
class ZPlotArea;
class ZRenderSet;
class ZRenderSetAggregator;

// The plot area as its render sets see it: it hears their notices, lends them its axes, its data area and
// its behaviour for new data, and is named to its own owner.
class IRenderSetPlotArea : public IRenderSetOwner, public IRendererPlotArea
{
public:
    ~IRenderSetPlotArea() override = default;

    // The plot area itself, as its owner's notices name it.
    virtual ZPlotArea* GetPlotArea() = 0;
    virtual IPlotAreaOwner* GetOwner() const = 0;
    virtual const IPlotAreaBehaviorControl& GetBehaviorControl() const = 0;
    virtual ZDataRenderBasicProperties& GetRendererProperties() = 0;
    virtual ZRenderSetAggregator* GetRenderSetAggregator() const = 0;

    virtual void AddRenderSet(ZRenderSet* renderSet) = 0;
    virtual bool RemoveRenderSet(ZRenderSet* renderSet) = 0;

    virtual ZLinearAxis* GetHorizontalAxis() const = 0;
    virtual const QList<ZLinearAxis*>& GetLeftAxes() const = 0;
    virtual const QList<ZLinearAxis*>& GetRightAxes() const = 0;
    virtual ZAxisUsage GetAxisUsage(const ZLinearAxis& axis) = 0;
    virtual ZLinearAxis* GetDependentAxis(ZAxisUsage::AxisRole role, int index) const = 0;
    virtual int GetAxisRearrangementMode() const = 0;
    virtual bool IsThisAxisMoveable(const ZLinearAxis& axis) const = 0;
    virtual void AxisDivisionSettingsHaveChanged(const ZLinearAxis& axis) = 0;

    virtual ZDataToken GetIndependentAxisMeasurement() const = 0;
    virtual const QString& GetIndependentAxisMeasurementName() const = 0;
    virtual void SetIndependentAxisMeasurement(ZDataToken token) = 0;
    virtual void PlotAreaHasDataSetAdded(ZDataToken token) = 0;

    // Widens a range that lies on one side of zero so that it reaches zero.
    static void GetMinAndMaxForAutoScaleFromZero(double& minimum, double& maximum)
    {
        if (minimum < 0.0 && maximum < 0.0)
            maximum = 0.0;
        else if (minimum > 0.0 && maximum > 0.0)
            minimum = 0.0;
    }
};
