#pragma once
#include "ZDataRenderBasicProperties.h"

#include <QObject>
#include <QPointer>
#include <QUndoCommand>

// One undoable change of one renderer property. The command never merges; each redo records the value it
// replaces. A target that is a QObject is watched: once it is destroyed the command does nothing and
// marks itself obsolete, since the stack may outlive a renderer its owner deletes for good.
class ZRedoUndoBasicPropertyChange : public QUndoCommand
{
public:
    using Property = ZDataRenderBasicProperties::AvailableProperties;

    ZRedoUndoBasicPropertyChange(ZDataRenderBasicProperties& target, Property property, bool value);
    ZRedoUndoBasicPropertyChange(ZDataRenderBasicProperties& target, Property property, double value);
    ZRedoUndoBasicPropertyChange(ZDataRenderBasicProperties& target, Property property, int value);
    ~ZRedoUndoBasicPropertyChange() override = default;

    void undo() override;
    void redo() override;

    Property GetProperty() const { return mProperty; }

protected:
    // The target while it exists; null, with the command made obsolete, once it has gone.
    ZDataRenderBasicProperties* LiveTarget();

private:
    ZRedoUndoBasicPropertyChange(ZDataRenderBasicProperties& target, Property property);
    void Apply(bool boolValue, double doubleValue, int intValue, bool saveOld);

    ZDataRenderBasicProperties* mTarget;
    QPointer<QObject> mTargetObject;
    bool mTargetIsObject;
    Property mProperty;
    bool mOldBool = false;
    bool mNewBool = false;
    double mOldDouble = 0.0;
    double mNewDouble = 0.0;
    int mOldInt = 0;
    int mNewInt = 0;
};
