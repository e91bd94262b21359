#pragma once
#include "ZLinearAxis.h"

class KJPlotArea;

// The game's axis: a measurement selector with the game's settings, black text, scale values and grid.
class KJLinearAxis : public ZLinearAxis
{
    Q_OBJECT
public:
    static constexpr const char* WarningIcon = ":/Resources/Images/general_Warning.ico";

    KJLinearAxis(QGraphicsWidget* parent, IAxisPlotArea* sizeContainer, ILinearAxisOwner* owner,
                 KJPlotArea* plotArea, bool horizontal);
    ~KJLinearAxis() override;

    ZDataSelectorGraphicsItem* CreateMeasurementSelector() override;

public slots:
    void UpdateColorAppearance(bool isPrinterFriendly);
    void SlotRequestConnectedTokens(ZDataSelectorGraphicsItem* selector);
};
