#pragma once
#include "ZAxisUsage.h"

#include <QUndoCommand>

class ZLinearAxis;
class ZPlotArea;

// Takes the dependent axis at a usage off the plot area and keeps it, hidden, for the undo; the record
// never deletes it.
class UndoLinearAxisDelete : public QUndoCommand
{
public:
    UndoLinearAxisDelete(ZPlotArea* plotArea, ZAxisUsage& usage);

    void undo() override;
    void redo() override;

    ZLinearAxis* GetAxis() const { return mAxis; }
    bool IsAxisOffPlot() const { return mAxisOffPlot; }

private:
    ZPlotArea* mPlotArea;
    ZLinearAxis* mAxis = nullptr;
    ZAxisUsage mUsage;
    bool mAxisOffPlot = false;
};
