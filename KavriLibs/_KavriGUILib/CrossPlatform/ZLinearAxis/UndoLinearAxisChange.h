#pragma once
#include "ZLinearScaleValuesStateControls.h"

#include <QPointer>
#include <QUndoCommand>

class ZLinearAxis;

// One user change of an axis' range: the scale state before and after it. The first redo, which the
// stack runs on the push, changes nothing: the change was made while the record was built.
class UndoLinearAxisChange : public QUndoCommand
{
public:
    static constexpr int CommandID = 727;

    UndoLinearAxisChange(ZLinearAxis* axis, bool translate, bool mergeable);

    // Take the axis' present state when its range differs from the recorded one.
    bool UpdateUndo();
    bool UpdateRedo();
    void undo() override;
    void redo() override;
    bool mergeWith(const QUndoCommand* other) override;
    int id() const override { return CommandID; }

    void SynchronizeAxes();
    void ZoomToSpecifiedPoint(double factor, int pixel, bool notify);

private:
    static bool TakeState(const ZLinearAxis& axis, ZLinearScaleValuesStateControls& state);

    QPointer<ZLinearAxis> mAxis;
    bool mUndone = false;
    bool mTranslate;
    bool mMergeable;
    bool mLockAllScalesAtCreation = false;
    ZLinearScaleValuesStateControls mUndoState;
    ZLinearScaleValuesStateControls mRedoState;
};
