#pragma once
#include "IPlotAreaBehaviorControl.h"

#include <QUndoCommand>

class ZPlotArea;

// A change of what the plot does with its renderers when a data set is added.
class ZUndoRedoBehaviorWhenNewDataSetAdded : public QUndoCommand
{
public:
    using Action = IPlotAreaBehaviorControl::RendererActionWhenDataSetAdded;

    ZUndoRedoBehaviorWhenNewDataSetAdded(ZPlotArea& plotArea, Action previous, Action next);

    void undo() override;
    void redo() override;

private:
    ZPlotArea& mPlotArea;
    Action mPrevious;
    Action mNext;
};
