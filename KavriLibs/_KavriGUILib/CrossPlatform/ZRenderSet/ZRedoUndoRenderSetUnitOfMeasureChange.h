#pragma once
#include "ZUnitType.h"
#include "ZRenderSetRecordSupport.h"

#include <QString>
#include <QUndoCommand>

class ZRenderSet;

// A change of the unit a render set's dependent axis and renderers show.
class ZRedoUndoRenderSetUnitOfMeasureChange : public QUndoCommand
{
public:
    ZRedoUndoRenderSetUnitOfMeasureChange(ZRenderSet& renderSet, ZData::UnitType::Enum newUnit,
                                          QString newUnitName);

    void undo() override;
    void redo() override;

private:
    ZRenderSet* mRenderSet;
    ZData::UnitType::Enum mNewUnit;
    QString mNewUnitName;
    ZData::UnitType::Enum mOldUnit;
    QString mOldUnitName;
    ZRenderSetRecordSupport::ScaleStates mStatesBefore;
};
