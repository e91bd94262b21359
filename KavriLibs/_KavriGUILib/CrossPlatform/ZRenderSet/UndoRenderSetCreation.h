#pragma once
#include "ZDataToken.h"

#include <QUndoCommand>

class ZPlotArea;
class ZRenderSet;

// Puts a new render set on its plot area. While the creation is undone the record holds the render set
// and deletes it with itself.
class UndoRenderSetCreation : public QUndoCommand
{
public:
    UndoRenderSetCreation(ZPlotArea* plotArea, ZDataToken& token, ZRenderSet* renderSet);
    ~UndoRenderSetCreation() override;

    void undo() override;
    void redo() override;

    bool OwnsRenderSet() const { return mOwnsRenderSet; }

private:
    ZPlotArea* mPlotArea;
    ZRenderSet* mRenderSet;
    ZDataToken mToken;
    bool mOwnsRenderSet = false;
};
