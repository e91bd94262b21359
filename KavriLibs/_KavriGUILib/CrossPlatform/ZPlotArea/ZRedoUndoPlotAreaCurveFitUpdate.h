#pragma once
#include "ZCheckListWithStateType.h"

#include <QUndoCommand>

class ZPlotArea;

// A change of the plot's curve-fit check list; its state flag is the show-curve-fits setting.
class ZRedoUndoPlotAreaCurveFitUpdate : public QUndoCommand
{
public:
    ZRedoUndoPlotAreaCurveFitUpdate(ZPlotArea* plotArea, ZCheckListWithStateType newList);

    void undo() override;
    void redo() override;

private:
    void Apply(const ZCheckListWithStateType& list);

    ZPlotArea* mPlotArea;
    ZCheckListWithStateType mPreviousList;
    ZCheckListWithStateType mNewList;
};
