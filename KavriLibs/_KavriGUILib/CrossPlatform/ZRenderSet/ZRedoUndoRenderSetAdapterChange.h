#pragma once
#include "ZAdapterToken.h"
#include "ZRenderSetRecordSupport.h"

#include <QUndoCommand>

class ZRenderSet;

// A change of the adapter (a quick calculation) a render set's dependent axis and renderers read
// through; undo applies the inverse adapter.
class ZRedoUndoRenderSetAdapterChange : public QUndoCommand
{
public:
    ZRedoUndoRenderSetAdapterChange(ZRenderSet& renderSet, const ZAdapterToken& adapter);

    void undo() override;
    void redo() override;

private:
    ZRenderSet* mRenderSet;
    ZAdapterToken mAdapter;
    ZAdapterToken mInverse;
    ZRenderSetRecordSupport::ScaleStates mStatesBefore;
};
