/*
 * Declares the undo command for a unit change, which holds the old and new unit, their names and
 * the axis scale before the change.
 */
#pragma once
#include "ZLinearScaleValuesStateControls.h"
#include "ZUnitType.h"

#include <QString>
#include <QUndoCommand>

class ZPlotArea;

// A change of the unit the horizontal axis and the render sets show.
class ZRedoUndoPlotAreaUnitOfMeasureChange : public QUndoCommand
{
public:
    ZRedoUndoPlotAreaUnitOfMeasureChange(ZPlotArea& plotArea, ZData::UnitType::Enum newUnit,
                                         QString newUnitName);

    void undo() override;
    void redo() override;

    ZData::UnitType::Enum GetPreviousUnit() const { return mPreviousUnit; }

private:
    void Apply(ZData::UnitType::Enum unit);

    ZPlotArea& mPlotArea;
    // Stays Unitless when the plot has no horizontal axis or that axis has no data bundle to ask.
    ZData::UnitType::Enum mPreviousUnit = ZData::UnitType::Unitless;
    ZData::UnitType::Enum mNewUnit;
    QString mPreviousUnitName;
    QString mNewUnitName;
    // Tells undo whether mAxisState was really recorded or is just default-constructed.
    bool mHasAxisState = false;
    ZLinearScaleValuesStateControls mAxisState;
};
