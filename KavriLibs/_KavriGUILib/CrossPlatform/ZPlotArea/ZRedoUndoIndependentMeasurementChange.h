#pragma once
#include "ZDataToken.h"
#include "ZLinearScaleValuesStateControls.h"

#include <QUndoCommand>

class ZPlotArea;

// A change of the measurement the horizontal axis shows, with the axis' scale state of that moment.
class ZRedoUndoIndependentMeasurementChange : public QUndoCommand
{
public:
    // An empty previous token stands for what the horizontal axis shows now.
    ZRedoUndoIndependentMeasurementChange(ZPlotArea& plotArea, ZDataToken& newToken,
                                          ZDataToken& previousToken);

    void undo() override;
    void redo() override;

private:
    ZPlotArea& mPlotArea;
    ZDataToken mPreviousToken;
    ZDataToken mNewToken;
    QString mPreviousName;
    bool mHasAxisState = false;
    ZLinearScaleValuesStateControls mAxisState;
};
