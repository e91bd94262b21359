#pragma once
#include "ZAdapterToken.h"

#include <QUndoCommand>

class ZPlotArea;

// A change of the adapter in front of the horizontal axis' measurement and the render sets' one.
class ZRedoUndoPlotAreaAdapterChange : public QUndoCommand
{
public:
    ZRedoUndoPlotAreaAdapterChange(ZPlotArea& plotArea, const ZAdapterToken& newAdapter);

    void undo() override;
    void redo() override;

    const ZAdapterToken& GetPreviousAdapter() const { return mPreviousAdapter; }

private:
    void Apply(const ZAdapterToken& adapter);

    ZPlotArea& mPlotArea;
    ZAdapterToken mNewAdapter;
    ZAdapterToken mPreviousAdapter;
};
