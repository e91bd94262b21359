#pragma once
#include "ZAxisUsage.h"

#include <QUndoCommand>

class ZLinearAxis;
class ZPlotArea;

// Puts a new dependent axis on its side of the plot area. The axis stays a child of the plot area while
// the creation is undone; the record never deletes it.
class UndoLinearAxisCreation : public QUndoCommand
{
public:
    UndoLinearAxisCreation(ZPlotArea* plotArea, ZLinearAxis* axis, ZAxisUsage& usage);

    void undo() override;
    void redo() override;

    bool IsAxisOffPlot() const { return mAxisOffPlot; }

private:
    ZPlotArea* mPlotArea;
    ZLinearAxis* mAxis;
    ZAxisUsage mUsage;
    bool mAxisOffPlot = false;
};
