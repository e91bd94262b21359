#pragma once
#include <QList>
#include <QPointF>
#include <QUndoCommand>
#include <QVector>
#include <memory>

class UndoLinearAxisChange;
class ZLinearAxis;
class ZPlotArea;

// One wheel step on the plot: the axes zoom about a point while the command is built. Consecutive steps
// that zoom the same axes merge, so a run of them undoes in one step.
class ZUndoPlotAreaMouseWheelZoom : public QUndoCommand
{
public:
    static constexpr int CommandID = 797;

    // The position is in plot-area coordinates.
    ZUndoPlotAreaMouseWheelZoom(ZPlotArea& plotArea, bool zoomDependent, bool zoomHorizontal, double factor,
                                QPointF position);
    ~ZUndoPlotAreaMouseWheelZoom() override;

    void undo() override;
    void redo() override;
    int id() const override { return CommandID; }
    bool mergeWith(const QUndoCommand* other) override;

    // The zoom factor of a wheel delta in eighths of a degree: 1.1 for each step of 120, zoomed out
    // below zero, 1.0 for none.
    static double FactorForDelta(int delta);

private:
    bool mUndone = false;
    bool mZoomDependent;
    bool mZoomHorizontal;
    double mFactor;
    QPointF mPosition;
    ZPlotArea& mPlotArea;
    QList<UndoLinearAxisChange*> mDependentChanges;
    std::unique_ptr<UndoLinearAxisChange> mHorizontalChange;
    // The axes the step zoomed, horizontal first; only for telling which steps may merge.
    QVector<const ZLinearAxis*> mZoomedAxes;
};
