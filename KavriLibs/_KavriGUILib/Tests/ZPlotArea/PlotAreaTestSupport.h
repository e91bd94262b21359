/*
 * Provides the pieces from which plot area tests are built: a plot area that can be created, axes
 * of fixed thickness, and an owner and render sets that write down what they are told. A call on
 * the plot area reaches a RecordingOwner or a RecordingRenderSet, which adds a line to a journal,
 * and the test compares those lines. The owner has its own journal, while all render sets made by
 * a RecordingPlotArea share the one in that plot area, so their lines show the order of calls
 * across render sets. The helper functions replace or add axes so that the layout has known
 * numbers.
 */
#pragma once
#include "IPlotAreaOwner.h"
#include "ZAxisUsage.h"
#include "ZLinearAxis.h"
#include "ZPhysicalQuantity.h"
#include "ZPlotArea.h"
#include "ZRenderSet.h"
#include "ZUndoStack.h"

#include <QStringList>
#include <QUndoCommand>
#include <optional>
#include <memory>

namespace PlotAreaTest
{
// The plot area as the game derives it, with the render-set callbacks that only the game answers left
// empty.
class TestPlotArea : public ZPlotArea
{
public:
    using ZPlotArea::ZPlotArea;

    // These callbacks leave no trace in either journal, so a test cannot tell from the lines
    // whether one of them was called.
    void RenderSetPrimaryDataSourceAdded(ZRenderSet&, const ZDataToken&) override {}
    void RenderSetPrimaryDataSourceRemoved(ZRenderSet&, const ZDataToken&) override {}
    void RenderSetDataSourceUndeleted(ZRenderSet&, ZData::IDataSource*, const ZDataToken&) override {}
    void RenderSetDataSourceDeleted(ZRenderSet&, ZData::IDataSource*, const ZDataToken&) override {}
    void RenderSetRendererBeingCreated(ZRenderSet&, ZTwoDimensionDataRender*) override {}
    void RenderSetChangingVisibilityForNewDataSet(ZRenderSet&, bool) override {}
    void RenderSetRendererRequestingActivationChange(ZRenderSet&, const ZDataToken&, bool, bool,
                                                     bool) override
    {
    }
    void RenderSetRendererActivationChanged(ZRenderSet&, const ZDataToken&, bool) override {}
    void RenderSetRendererDataAttributesChanged(ZRenderSet&, ZTwoDimensionDataRender*) override {}
    void RenderSetRendererTypeChanged(ZRenderSet&, ZTwoDimensionDataRender*) override {}
    void RenderSetRendererDataSetDeleted(ZRenderSet&, ZTwoDimensionDataRender*, bool) override {}
    void RenderSetMeasurementDataDeleted(ZRenderSet&, const ZDataToken&, bool) override {}
    void RenderSetMeasurementDataUndeleted(ZRenderSet&, const ZDataToken&) override {}
    void RenderSetMeasurementDataSetAdded(ZRenderSet&, ZData::ZDataSetAddedEventArgs&) override {}
    void RenderSetCurveFitDisplayItemActivationChanged(ZRenderSet&, ZCurveFitDisplayItem*, bool) override {}
    void RenderSetCurveFitDisplayItemVisibilityChanged(ZRenderSet&, ZCurveFitDisplayItem*, bool) override {}
    void RenderSetCurveFitDisplayItemEnabledChange(ZRenderSet&, ZCurveFitDisplayItem*, bool) override {}
    void RenderSetCurveFitDisplayItemBeingDestroyed(ZRenderSet&, ZCurveFitDisplayItem*) override {}
};

// An axis of a chosen thickness whose division layout a test may dictate.
class FixedAxis : public ZLinearAxis
{
public:
    struct Divisions
    {
        int minor;
        int major;
        double first;
        double size;
        double zeroTolerance;
    };

    FixedAxis(ZPlotArea* plotArea, bool horizontal, double thickness)
        : ZLinearAxis(plotArea, plotArea, plotArea, horizontal, true), mThickness(thickness)
    {
        // Runs after the ZLinearAxis constructor, so virtual calls made from here reach the
        // overrides of this class and find mThickness set. Overrides in a class derived from this
        // one would not be reached.
        ConstructionCompleteInitialization();
    }

    // For a horizontal axis this is its height, for a vertical one its width.
    double GetCriticalDimension() const override { return mThickness; }

    void GetDivisionSettings(int* minor, int* major, double* first, double* size, double* zeroTolerance,
                             int* precision) const override
    {
        ZLinearAxis::GetDivisionSettings(minor, major, first, size, zeroTolerance, precision);
        // The axis's own answer is written first and replaced only when a layout is set. The
        // precision always stays the axis's own. While a layout is set, callers must pass real
        // pointers for the first five outputs, as they are written without a test for null.
        if (!mDivisions)
            return;
        *minor = mDivisions->minor;
        *major = mDivisions->major;
        *first = mDivisions->first;
        *size = mDivisions->size;
        *zeroTolerance = mDivisions->zeroTolerance;
    }

    std::optional<Divisions> mDivisions;

private:
    double mThickness;
};

// Answers the plot area as the test sets it up and writes down what it is told.
class RecordingOwner : public IPlotAreaOwner
{
public:
    void PlotAreaBeingDestroyed(ZPlotArea*) override { journal << "destroyed"; }
    void PlotAreaLayoutChanged(ZPlotArea*) override { journal << "layout changed"; }
    void PlotAreaRequestedHorizontalSizeChange(ZPlotArea*) override { journal << "wants width"; }
    void PlotAreaRequestedVerticalSizeChange(ZPlotArea*) override { journal << "wants height"; }
    void PlotAreaDependentAxisAdded(ZPlotArea*, ZAxisUsage usage) override
    {
        // The role and the index are written as numbers, and booleans elsewhere in the journal as
        // 1 or 0, so expected lines must use those forms.
        journal << QStringLiteral("axis added %1 %2").arg(usage.GetAxisRole()).arg(usage.GetIndex());
    }
    void PlotAreaDependentAxisRemoved(ZPlotArea*, ZAxisUsage usage) override
    {
        journal << QStringLiteral("axis removed %1 %2").arg(usage.GetAxisRole()).arg(usage.GetIndex());
    }
    // The default of 8 on each side is what makes the data area of a 400 pixel wide plot start at
    // x = 8 and be 400 - 16 = 384 wide.
    void GetDependentAxesReservedSpace(double& left, double& right) override
    {
        left = reservedLeft;
        right = reservedRight;
    }
    int GetAxisRearrangementMode() override { return rearrangementMode; }
    bool GetAutoScaleFromZero(bool, bool) override { return autoScaleFromZero; }
    // Menu index 2 becomes type 23, and the function below turns 23 back into (23 - 3) / 10 = 2.
    // Type and index never coincide, so a test notices when one is used for the other.
    int GetCurveFitTypeFromMenuIndex(int menuIndex) override { return menuIndex * 10 + 3; }
    int GetCurveFitMenuIndexFromType(int type) override { return (type - 3) / 10; }
    // An offset of 100 keeps a converted saved index apart from the small number it came from.
    int GetCurveFitMenuIndexFromSavedIndex(int savedIndex) override { return savedIndex + 100; }
    void InitializeCurveFitCheckList(ZCheckListWithStateType& list) override
    {
        journal << "curve fits initialised";
        list.mNames = QStringList({"a", "b"});
    }
    void PlotAreaPrimaryDataSourceAdded(ZPlotArea*, ZDataToken) override { journal << "primary source"; }
    void PlotAreaUnitOfMeasureChanged(ZPlotArea*, ZData::UnitType::Enum unit) override
    {
        journal << QStringLiteral("unit %1").arg(unit);
    }
    void PlotAreaIndependentAxisMeasurementChanged(ZPlotArea*, ZDataToken) override
    {
        journal << "independent measurement";
    }
    void AutoScaleRequested(bool requested) override
    {
        journal << QStringLiteral("autoscale %1").arg(requested);
    }

    QStringList journal;
    int rearrangementMode = 0;
    bool autoScaleFromZero = false;
    double reservedLeft = 8.0;
    double reservedRight = 8.0;
};

// A 400 x 300 plot area whose horizontal axis is 20 pixels high: with no dependent axes its data area is
// (8, 5, 384, 270).
inline FixedAxis* UseFixedHorizontalAxis(ZPlotArea& plotArea)
{
    // The axis the plot area already has must go before the fixed one is added. Resizing comes
    // last, so the layout is worked out with the 20 pixel axis: of the 300 pixels in height, 20 go
    // to the axis and 10 to margins, which leaves 270.
    plotArea.DeleteHorizontalAxis();
    auto* axis = new FixedAxis(&plotArea, true, 20.0);
    plotArea.AddHorizontalAxis(axis);
    plotArea.resize(400.0, 300.0);
    return axis;
}

inline FixedAxis* AddLeftAxis(ZPlotArea& plotArea, double thickness)
{
    auto* axis = new FixedAxis(&plotArea, false, thickness);
    // The index is the number of left axes present before this one is added, so the first gets 0
    // and the next 1.
    plotArea.AddVerticalAxis(
        axis, ZAxisUsage(&plotArea, ZAxisUsage::LeftDependentAxis, plotArea.GetLeftAxes().size()));
    return axis;
}
// A statistics list as a pool delivers it: minimum and maximum set, the other seven entries unset.
inline QList<ZPhysicalQuantity> PoolList(const ZDataValue& minimum, const ZDataValue& maximum)
{
    QList<ZPhysicalQuantity> list{ZPhysicalQuantity(minimum, ZData::UnitType::Unitless),
                                  ZPhysicalQuantity(maximum, ZData::UnitType::Unitless)};
    ZPhysicalQuantity unset;
    // The padding entries are marked as empty by their attributes, so code that reads the list has
    // to look at the state and not just at the number.
    unset.SetAttributes(ZDataValue::StateEmpty);
    while (list.size() < 9)
        list << unset;
    return list;
}

inline ZDataValue Imaginary()
{
    // The number is an ordinary 0; the state alone marks the value as imaginary.
    ZDataValue value(0.0);
    value.SetAttributes(ZDataValue::StateImaginary);
    return value;
}

// A render set that writes down what the plot area asks of it, under its name, and answers a data range
// the test gives.
class RecordingRenderSet : public ZRenderSet
{
public:
    // Without a plot area there is no aggregator to ask for, so both are passed on as null. The
    // journal is kept by reference and must outlive the render set.
    RecordingRenderSet(ZPlotArea* plotArea, QStringList& journal, QString name)
        : ZRenderSet(plotArea, plotArea != nullptr ? plotArea->GetRenderSetAggregator() : nullptr),
          mJournal(journal), mName(std::move(name))
    {
    }

    bool GetDataUnitMinimumsAndMaximums(ZPointEx<double>& minimum, ZPointEx<double>& maximum,
                                        bool& hasDependentData) override
    {
        // The limits are written even when hasData is false, so a caller that ignores the result
        // would use the values set by the test.
        hasDependentData = hasData;
        minimum = dataMinimum;
        maximum = dataMaximum;
        return hasData;
    }
    void UICommandToAdjustScalesToFitData(bool vertical, bool horizontal) override
    {
        // Does not call ZRenderSet, so the scales stay as they were and the line in the journal is
        // the only effect.
        Note(QStringLiteral("fit %1 %2").arg(vertical).arg(horizontal));
    }
    void UICommandToAdjustScalesToFitData(bool vertical, bool horizontal,
                                          QList<ZPhysicalQuantity>& independent,
                                          QList<ZPhysicalQuantity>& dependent) override
    {
        Note(QStringLiteral("fit ranges %1 %2 %3 %4")
                 .arg(vertical)
                 .arg(horizontal)
                 .arg(independent.size())
                 .arg(dependent.size()));
    }
    void DirectCommandToAdjustScalesToFitData(bool, bool) override { Note("direct fit"); }
    void SetCommandedScaleValuesToDataRange() override { Note("commanded"); }
    void SetScalingRatios(ZLinearAxisEnums::ScaleValueDistribution, double, double,
                          ZLinearAxisEnums::ScaleValueDistribution yDistribution, double yLow, double yHigh,
                          QPointF& centre, bool horizontal, bool vertical) override
    {
        // The distribution and limits for x are left out of the line, so a test sees only those
        // for y, the centre and the two direction flags.
        Note(QStringLiteral("ratios %1 %2 %3 at %4,%5 %6 %7")
                 .arg(yDistribution)
                 .arg(yLow)
                 .arg(yHigh)
                 .arg(centre.x())
                 .arg(centre.y())
                 .arg(horizontal)
                 .arg(vertical));
    }
    void ScaleToFitNewDataStatisticsAvailable(QList<ZPhysicalQuantity>& first,
                                              QList<ZPhysicalQuantity>& second) override
    {
        Note(QStringLiteral("new statistics %1 %2").arg(first.size()).arg(second.size()));
    }
    void UserRequestedChangeOfIndependentMeasurement(ZDataToken&, ZDataToken&) override
    {
        Push("independent measurement");
    }
    void SetIndependentAxisUnitOfMeasure(ZData::UnitType::Enum unit) override
    {
        // The base class still stores the unit, as it does the adapter below, so later questions
        // to the render set get the new value.
        ZRenderSet::SetIndependentAxisUnitOfMeasure(unit);
        Note(QStringLiteral("unit %1").arg(unit));
    }
    void SetIndependentAxisAdapterToken(const ZAdapterToken& adapter) override
    {
        ZRenderSet::SetIndependentAxisAdapterToken(adapter);
        Note("adapter");
    }
    void UserRequestedShowSelectedDataSet(ZAvailableDataSetListItem item, bool show, bool undoable) override
    {
        Push(QStringLiteral("show %1 %2 %3").arg(item.GetDataSetName()).arg(show).arg(undoable));
    }
    void UserRequestedLockSelectedDataSet(ZAvailableDataSetListItem item, bool lock, bool undoable) override
    {
        Push(QStringLiteral("lock %1 %2 %3").arg(item.GetDataSetName()).arg(lock).arg(undoable));
    }
    void UserRequestedChangeOfOffsetToActiveRenderers(IPlotAreaBehaviorControl::AffectedAxisChoice choice,
                                                      IPlotAreaUndoableControls::RendererOffSetChange change,
                                                      double value) override
    {
        Push(QStringLiteral("offset %1 %2 %3").arg(choice).arg(change).arg(value));
    }
    void UserRequestedChangeOfSmoothingToActiveRenderers(int points) override
    {
        Push(QStringLiteral("smoothing %1").arg(points));
    }
    void UserRequestedChangeOfCurveFitToActiveRenderers(ZPlotAreaSupportedCurveFits fit, bool add,
                                                        bool show) override
    {
        Push(QStringLiteral("curve fit %1 %2 %3").arg(fit).arg(add).arg(show));
    }
    void UserRequestedChangeOfCurveFitVisibilityToActiveRenderers(bool show) override
    {
        Push(QStringLiteral("curve fits shown %1").arg(show));
    }

    bool hasData = false;
    ZPointEx<double> dataMinimum;
    ZPointEx<double> dataMaximum;

private:
    void Note(const QString& what) { mJournal << mName + ": " + what; }
    // The render set's own undo command: its text is the note.
    void Push(const QString& what)
    {
        // The line is written before the command goes onto the stack, so it precedes anything that
        // pushing sets off. A plain QUndoCommand without children does nothing on undo or redo:
        // undoing it changes neither the render set nor the journal. The stack is shared through
        // Instance, so commands stay there beyond the life of this render set.
        Note(what);
        ZUndoStack::Instance()->Push(std::make_unique<QUndoCommand>(mName + ": " + what));
    }

    QStringList& mJournal;
    QString mName;
};

// A plot area whose render sets record, named "rs0", "rs1" and on in the order they are made.
class RecordingPlotArea : public TestPlotArea
{
public:
    using TestPlotArea::TestPlotArea;
    using ZPlotArea::wheelEvent;

    // Counts every render set made here, whether or not it is added to the plot area afterwards,
    // so the numbers follow creation and not position.
    ZRenderSet* CreateRenderSet() override
    {
        return new RecordingRenderSet(this, journal, QStringLiteral("rs%1").arg(mMade++));
    }

    // A new render set with a new left axis of 30 pixels.
    RecordingRenderSet* AddRecordingRenderSet()
    {
        // The cast relies on CreateRenderSet above returning a RecordingRenderSet; an override in
        // a derived class must keep to that. The axis is assigned before AddRenderSet, so the plot
        // area receives a render set that already has its dependent axis.
        auto* renderSet = static_cast<RecordingRenderSet*>(CreateRenderSet());
        renderSet->SetDependentAxis(AddLeftAxis(*this, 30.0));
        AddRenderSet(renderSet);
        return renderSet;
    }

    // Destroyed before the ZPlotArea part of the object, so a render set must not write a line
    // while the base class is being torn down.
    QStringList journal;

private:
    int mMade = 0;
};
} // namespace PlotAreaTest
