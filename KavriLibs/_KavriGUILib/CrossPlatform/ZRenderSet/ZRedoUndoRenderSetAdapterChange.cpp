/*
 * Changes the adapter of a render set's dependent axis. The adapter for undo is worked out at
 * construction, so the command must be built while the old adapter is still in place.
 */
#include "ZRedoUndoRenderSetAdapterChange.h"

#include "IDataBundle.h"
#include "ZLinearAxis.h"
#include "ZRenderSet.h"

ZRedoUndoRenderSetAdapterChange::ZRedoUndoRenderSetAdapterChange(ZRenderSet& renderSet,
                                                                 const ZAdapterToken& adapter)
    : mRenderSet(&renderSet), mAdapter(adapter)
{
    ZAdapterToken current;
    ZLinearAxis* axis = renderSet.GetDependentAxis();
    // Without an axis or a data bundle the inverse stays default-constructed, and undo sets that.
    if (axis != nullptr && axis->GetDataBundle() != nullptr)
    {
        // The first argument is 0 for a horizontal axis and 1 for any other.
        axis->GetDataBundle()->QueryAdapterToken(axis->IsHorizontal() ? 0 : 1, adapter.GetAdapterType(),
                                                 current);
        mInverse = ZAdapterToken::CreateUndoAdapterToken(adapter, current);
    }
    mStatesBefore.Capture(renderSet);
    setText(QStringLiteral("Adapter Change"));
}

void ZRedoUndoRenderSetAdapterChange::redo()
{
    mRenderSet->SetDependentAxisAdapterToken(mAdapter);
}

void ZRedoUndoRenderSetAdapterChange::undo()
{
    mRenderSet->SetDependentAxisAdapterToken(mInverse);
    // Applied after the adapter is back, so the captured states have the last word.
    mStatesBefore.Apply(*mRenderSet);
}
