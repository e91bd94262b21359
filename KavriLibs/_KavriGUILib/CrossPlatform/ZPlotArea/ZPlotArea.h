#pragma once
#include "IDataAreaOwner.h"
#include "IAxisPlotArea.h"
#include "IPlotAreaBehaviorControl.h"
#include "IPlotAreaUndoableControls.h"
#include "IRenderSetAggregatorOwner.h"
#include "IRenderSetPlotArea.h"
#include "ILinearAxisOwner.h"
#include "ZAdapterToken.h"
#include "ZAxisUsage.h"
#include "ZCheckListWithStateType.h"
#include "ZDataArea.h"
#include "ZDataRenderBasicProperties.h"
#include "ZEventHandlerHost.h"
#include "ZLinearAxisCustomer.h"
#include "ZLinearAxisEnums.h"
#include "ZPointEx.h"
#include "ZPlotAreaAppearanceControl.h"
#include "ZPlotAreaUITextProvider.h"

#include <QGraphicsWidget>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QVector>
#include <functional>
#include <memory>

class IPlotAreaOwner;
class QDomElement;
class ZLinearAxis;
class ZRenderSet;
class ZRenderSetAggregator;
class QUndoCommand;
class QGraphicsSceneWheelEvent;

// The graphics widget of one graph: a data area, one horizontal axis, dependent axes on its left and
// right and the render sets that own the traces. It lays them out, keeps the dependent axes bound to a
// master axis, turns drags on the data area into axis changes and reports to its owner. The render
// sets' callbacks without a subject of the plot area's own are left to the deriving class.
class ZPlotArea : public QGraphicsWidget,
                  public IPlotAreaBehaviorControl,
                  public IPlotAreaUndoableControls,
                  public ZPlotAreaAppearanceControl,
                  public ZDataRenderBasicProperties,
                  public IRenderSetPlotArea,
                  public IRenderSetAggregatorOwner,
                  public IDataAreaOwner,
                  public ILinearAxisOwner,
                  public ZLinearAxisCustomer,
                  public IAxisPlotArea,
                  public ZPlotAreaUITextProvider,
                  public ZEventHandlerHost
{
    Q_OBJECT
public:
    using SynchronizationMode = ZLinearAxisEnums::SynchronizationMode;

    // Layout metrics in pixels.
    static constexpr int OuterMargin = 5;
    static constexpr int AxisSpacing = 1;
    static constexpr int AxisGap = 2;
    static constexpr int EndMargin = 3;

    ZPlotArea(QGraphicsWidget* parent, IPlotAreaOwner* owner);
    ~ZPlotArea() override;

    // Plot areas are numbered over the whole run, from 0.
    int GetInstanceNumber() const { return mInstanceNumber; }
    IPlotAreaOwner* GetOwner() const override { return mOwner; }
    ZPlotArea* GetPlotArea() override { return this; }
    const IPlotAreaBehaviorControl& GetBehaviorControl() const override { return *this; }
    ZDataRenderBasicProperties& GetRendererProperties() override { return *this; }
    // An owner that goes before the plot area clears itself here first.
    void SetOwner(IPlotAreaOwner* owner) { mOwner = owner; }
    ZDataArea* GetDataArea() override { return &mDataArea; }
    const ZDataRenderBasicProperties& GetRendererDefaults() const override { return *this; }
    ZRenderSetAggregator* GetRenderSetAggregator() const override { return mRenderSetAggregator.get(); }
    ZLinearAxis* GetHorizontalAxis() const override { return mHorizontalAxis; }
    ZLinearAxis* GetMasterDependentAxis() const override { return mMasterDependentAxis; }
    const QList<ZLinearAxis*>& GetLeftAxes() const override { return mLeftAxes; }
    const QList<ZLinearAxis*>& GetRightAxes() const override { return mRightAxes; }
    const QList<ZRenderSet*>& GetRenderSets() const { return mRenderSets; }
    const QString& GetIndependentAxisMeasurementName() const override { return mIndependentMeasurementName; }

    // Axes and render sets.
    void AddHorizontalAxis(ZLinearAxis* axis);
    void DeleteHorizontalAxis();
    virtual void AddVerticalAxis(ZLinearAxis* axis, const ZAxisUsage& usage);
    // Takes the axis off its side without deleting it.
    virtual ZLinearAxis* RemoveVerticalAxis(ZAxisUsage& usage);
    void AddRenderSet(ZRenderSet* renderSet) override;
    // Takes the render set off the list without deleting it.
    bool RemoveRenderSet(ZRenderSet* renderSet) override;
    virtual ZRenderSet* RemoveRenderSet(ZAxisUsage& usage);
    ZAxisUsage GetAxisUsage(const ZLinearAxis& axis) override;
    ZLinearAxis* GetDependentAxis(ZAxisUsage::AxisRole role, int index) const override;
    ZRenderSet* FindAssociatedRenderSet(ZLinearAxis* axis) const;
    int FindAssociatedRenderSetIndex(ZLinearAxis* axis) const;
    bool IsAssociatedAxisFocused() const;
    // Every dependent axis, left ones first.
    void GetAllAxes(QVector<ZLinearAxis*>& axes, ZLinearAxis* unused) const override;
    bool AnyAxisHasScalingLocked() const override;

    // Undoable user commands.
    virtual void RequestCreateDependentAxis();
    void RequestCreateDependentAxis(ZDataToken& token, ZAxisUsage usage, ZLinearAxis** axisOut,
                                    ZRenderSet** renderSetOut);
    // False, pushing nothing, for the last dependent axis or an axis on neither side.
    virtual bool RequestRemoveDependentAxis(ZLinearAxis* axis);
    bool RequestRemoveAssociatedRenderSet(ZLinearAxis* axis);

    // Synchronisation of the dependent axes.
    void UpdateMasterAxes();
    void SetDependentAxesSynchronizationMode(SynchronizationMode mode) override;
    SynchronizationMode GetDependentAxesSynchronizationMode() const { return mSynchronizationMode; }
    void SetLockOrigin(bool lock);
    bool GetLockOrigin() const { return mOriginLocked; }
    void SetLockAllAxisScales(bool lock) override;
    bool GetLockAllAxisScales() const override { return mAllAxisScalesLocked; }
    void UpdateSynchronizationModeForAllAxes();
    void SetMasterSynchronizedIndependentAxis(ZLinearAxis* master, SynchronizationMode mode) override;

    // Layout.
    void LayoutAxesAndDataArea();
    QRectF GetDesiredDataAreaBounds() const;
    virtual int GetLeftSideDependentAxisReservedSpace() const;
    virtual int GetRightSideDependentAxisReservedSpace() const;
    static int ComputeAxisGroupWidth(const QList<ZLinearAxis*>& axes);
    virtual void RepositionAxes(QRectF dataArea);
    bool RequestHorizontalSizeChange(QGraphicsWidget* requester, double size) override;
    bool RequestVerticalSizeChange(QGraphicsWidget* requester, double size) override;
    void SetShowIndependentAxis(bool show) override;
    // Both bases' font setters: the axes, the render sets and the plot area's own properties follow.
    void SetBaseFont(const QFont& font) override;
    const QFont& GetBaseFont() const { return GetAppearanceBaseFont(); }
    void OnBaseFontChanged() override;

    // Factories the game's plot area replaces.
    virtual ZRenderSet* CreateRenderSet();
    virtual ZLinearAxis* CreateLinearAxis(bool horizontal);

    // Behaviour controls, handed to the chosen axes.
    void OnAutoScalingBehaviorWhenDataPointChangesModified(AutoScalingBehaviors behaviour) override;
    void OnAutoScalingBehaviorWhenNewDataSetAddedModified(AutoScalingBehaviors) override {}
    void OnBehaviorWhenNewDataSetAddedModified(RendererActionWhenDataSetAdded) override {}
    void SetAxisAutoScalingBehaviorWhenDataPointChanges(
        AffectedAxisChoice choice, IAxisBehaviorControl::AutomaticScalingMechanism mechanism) override;
    bool GetAxisAutoScalingBehaviorWhenDataPointChanges(
        AffectedAxisChoice choice, IAxisBehaviorControl::AutomaticScalingMechanism& mechanism) override;
    void SetTranslationLocked(AffectedAxisChoice choice, bool locked) override;
    bool GetTranslationLocked(AffectedAxisChoice choice) override;
    void SetScalingLocked(AffectedAxisChoice choice, bool locked) override;
    bool GetScalingLocked(AffectedAxisChoice choice) override;
    void SetEnforceMinimumAllowableUnitValue(AffectedAxisChoice choice, bool enforce) override;
    bool GetEnforceMinimumAllowableUnitValue(AffectedAxisChoice choice) override;
    void SetMinimumAllowableUnitValue(AffectedAxisChoice choice, double value) override;
    double GetMinimumAllowableUnitValue(AffectedAxisChoice choice) override;
    void SetEnforceMaximumAllowableUnitValue(AffectedAxisChoice choice, bool enforce) override;
    bool GetEnforceMaximumAllowableUnitValue(AffectedAxisChoice choice) override;
    void SetMaximumAllowableUnitValue(AffectedAxisChoice choice, double value) override;
    double GetMaximumAllowableUnitValue(AffectedAxisChoice choice) override;
    void SetMaximumNumberOfMajorDivisions(AffectedAxisChoice choice, double count);
    void SetNumberOfMinorDivisions(AffectedAxisChoice choice, double count);
    void EnableOriginSnapForAllAxes(bool enable);

    // Fitting the axes to the data.
    void UICommandToAdjustScalesToFitData(bool vertical, bool horizontal);
    virtual void UICommandToAdjustDependentScalesToFitData();
    // The union of the render sets' data ranges, x independent and y dependent; true when any render set
    // has dependent data.
    virtual bool GetDataUnitMinimumsAndMaximums(ZPointEx<double>& minimums, ZPointEx<double>& maximums);
    static constexpr double DefaultIndependentFitMinimum = -6.6;
    static constexpr double DefaultIndependentFitMaximum = 66.6;

    // The independent measurement: the token of input 0 of the horizontal axis' bundle.
    ZDataToken GetIndependentAxisMeasurement() const override;
    void SetIndependentAxisMeasurement(ZDataToken token) override;
    void UndoableUpdateRenderSetsToNewIndependentVariable(ZDataToken requested, ZDataToken current, bool);
    void DirectUpdateRenderSetsToNewIndependentVariable(ZDataToken token);
    void DirectUpdateRenderSetsToNewIndependentUnitOfMeasure(ZData::UnitType::Enum unit);
    void DirectUpdateRenderSetsToNewIndependentAdapterToken(const ZAdapterToken& adapter);

    // User commands on the renderers, one undo step each.
    void UndoableSetAutoScalingBehaviorWhenDataPointChanges(AutoScalingBehaviors) override {}
    void UndoableSetBehaviorWhenNewDataSetAdded(RendererActionWhenDataSetAdded action) override;
    void UserRequestedChangeVisibilityOfMatchingRenderers(ZAvailableDataSetListItem item, bool show) override;
    virtual void UserRequestedChangeLockOfMatchingRenderers(ZAvailableDataSetListItem item, bool lock);
    void UserRequestedChangeOfCurveFitToActiveRenderers(ZPlotAreaSupportedCurveFits fit, bool add,
                                                        ZCheckListWithStateType list) override;
    virtual void UserRequestedChangeOfCurveFitVisibilityToActiveRenderers(ZCheckListWithStateType list);
    void UserRequestedChangeOfOffsetToActiveRenderers(AffectedAxisChoice choice, RendererOffSetChange change,
                                                      double value) override;
    void UserRequestedChangeOfSmoothingToActiveRenderers(int points) override;
    void UserRequestedChangeOfShowAreaUnderCurve(bool show) override;

    // The "ZPlotArea" element in the parent.
    void SaveAttributes(QDomElement& parent) override;
    void RestoreAttributes(QDomElement& parent) override;
    // A document names at most this many dependent axes on each side.
    static constexpr int MaximumRestoredAxesPerSide = 8;

    // Curve fits.
    bool GetShowCurveFits() const override { return mShowCurveFitsFlag; }
    void SetShowCurveFits(bool show) override;
    const ZCheckListWithStateType& GetCurveFitCheckList() const { return mCurveFitCheckList; }
    void SetCurveFitCheckList(const ZCheckListWithStateType& list) { mCurveFitCheckList = list; }

    // Render-set notes passed to the owner.
    void RenderSetHasChangeDependentAxisMeasurement(ZRenderSet& renderSet, ZDataToken token) override;
    virtual void RenderSetHasChangedDependentAxisMeasurement(ZRenderSet& renderSet, const ZLinearAxis& axis,
                                                             ZDataToken token);
    void PlotAreaHasDataSetAdded(ZDataToken token) override;
    virtual void OnItemRemovedFromScene();
    virtual void OnItemInsertedIntoScene();

    // Render-set aggregator.
    void ZRenderSetAggregatorFindNearestPointCompleted(ZRenderSetAggregator* aggregator,
                                                       ZTwoDimensionDataRender* renderer,
                                                       ZData::ZFindNearestPointEventArgs args,
                                                       int rank) override;
    void ZRenderSetAggregatorStatisticsCompleted(ZRenderSetAggregator* aggregator,
                                                 QList<ZPhysicalQuantity>& independentRange,
                                                 QList<ZPhysicalQuantity>& dependentRange, bool complete,
                                                 RequestDataRangeRationale rationale) override;

    // Data area.
    void DataAreaTranslationCompleted(UndoDataAreaTranslate* record) override;
    void DataAreaTranslationCancelled(UndoDataAreaTranslate* record) override;
    void DataAreaZoomCompleted(UndoDataAreaZoom* record) override;
    bool IsDataAreaFocused() override;
    bool GetShowDataAreaFocus() override { return mShowDataAreaFocus; }
    void DataAreaMousePress(QGraphicsSceneMouseEvent* event) override;
    void DataAreaFocusIn(QFocusEvent* event) override;
    void DataAreaFocusOut(QFocusEvent* event) override;
    bool TranslateDataAreaPixelSpace(double pixels, bool flag, bool horizontal) override;

    // Axis owner.
    void UserRequestedChangeOfDisplayedMeasurement(ZLinearAxis& axis, ZDataToken& requested,
                                                   ZDataToken& current) override;
    void UserRequestedAddDisplayedMeasurement(ZLinearAxis&, ZDataToken&) override {}
    void UserRequestedRemoveDisplayedMeasurement(ZLinearAxis&, ZDataToken&) override {}
    void SynchronizedAxisRequestedChangeOfDisplayedMeasurement(ZLinearAxis& axis,
                                                               const ZDataToken& token) override;
    void ReplaceMeasurementRequestedChangeOfDisplayedMeasurement(ZLinearAxis& axis, ZDataToken& newToken,
                                                                 ZDataToken& oldToken) override;
    void ReplaceMeasurementRequestedChangeOfSimilarMeasurement(ZLinearAxis&, ZDataToken&, ZDataToken&,
                                                               bool) override
    {
    }
    void UserRequestedChangeOfUnitOfMeasure(ZLinearAxis& axis, ZData::UnitType::Enum unit) override;
    void SynchronizedAxisRequestedChangeOfUnitOfMeasure(ZLinearAxis& axis,
                                                        ZData::UnitType::Enum unit) override;
    void UserRequestedAdapterChange(ZLinearAxis& axis, const ZAdapterToken& adapter) override;
    void SynchronizedAxisRequestedAdapterChange(ZLinearAxis&, const ZAdapterToken&) override {}
    ZData::IDataBundle* GetIndependentAxisDataBundle() override { return nullptr; }
    int GetOwnerInstanceID() const override { return mInstanceNumber; }
    // The owner's mode mapped for the axes.
    int GetAxisRearrangementMode() const override;
    int GetApplicationAxisRearrangementMode() const override;
    bool IsThisAxisMoveable(const ZLinearAxis& axis) const override;
    int GetPreferredAxisNamingConvention() const override { return 2; }
    // The independent axis' measurement: the dependent axes' owners, the render sets, add theirs.
    void GetDisplayedData(QSet<ExperimentUID>& sources) const override;
    bool GetShouldRespondToDataChanges() const override { return mRespondToDataChanges; }
    qint64 GetDateTimeAxisStartValue() override;
    bool ShouldResetHorizontalAxisOnMeasurementChange() override;

    // Axis notifications.
    void AxisDivisionSettingsHaveChanged(const ZLinearAxis& axis) override;
    void AxisScalingHasChanged(const ZLinearAxis& axis) override;
    void AxisScalingHasChangedForAutoScale(const ZLinearAxis& axis) override;
    void AxisTranslationHasChanged(const ZLinearAxis& axis) override;
    void AxisBeingDestroyed(const ZLinearAxis&) override {}
    bool IsAxisOrPlotArea() const override { return true; }
    void AxisChangingFocus(const ZLinearAxis& axis, bool focused) override;
    void AxisHoverChange(const ZLinearAxis& axis, bool hovered) override;

    bool IsMouseOverAnyDependentLinearAxis() const;
    ZTwoDimensionDataRender* GetHoverMarkedRenderer() const;
    void SetHoverPosition(QPointF position) { mHoverPosition = position; }
    QPointF GetHoverPosition() const { return mHoverPosition; }
    // Bit set: the hover mark follows line segments rather than points.
    static constexpr quint32 HoverLineSegments = 0x08000000;
    void SetHoverModeFlags(quint32 flags) { mHoverModeFlags = flags; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    // Called at the end of every layout.
    virtual void OnLayoutCompleted() {}
    // Called after the hover mark followed a nearest-point answer.
    virtual void NearestDataPointFound(int, ZTwoDimensionDataRender*,
                                       const ZData::ZFindNearestPointEventArgs&, int)
    {
    }

    void wheelEvent(QGraphicsSceneWheelEvent* event) override;

    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void moveEvent(QGraphicsSceneMoveEvent* event) override;
    void resizeEvent(QGraphicsSceneResizeEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QGraphicsSceneDragDropEvent*) override {}
    void dragLeaveEvent(QGraphicsSceneDragDropEvent*) override {}
    void dragMoveEvent(QGraphicsSceneDragDropEvent*) override {}
    void dropEvent(QGraphicsSceneDragDropEvent*) override {}

private:
    // Lays out, or tells the owner that the layout changed.
    void AfterChange();
    QList<ZLinearAxis*> ChosenAxes(AffectedAxisChoice choice, bool horizontalFirst) const;
    ZLinearAxis* ReadAxis(AffectedAxisChoice choice, const char* invalidText) const;
    bool ShowsHoverHighlight() const;
    void ClearHoverMark();
    // Lets every dependent axis but the sender follow it, then recomputes the gridlines.
    void ForEveryOtherDependentAxis(const ZLinearAxis& sender,
                                    const std::function<void(ZLinearAxis&)>& follow);
    // Fits every render set to its own data when all dependent data lies on one side of zero.
    void AlignDivisions(ZLinearAxisEnums::ScaleValueDistribution combined);
    void OpenMacroOnEveryRenderSet(const QString& text, QUndoCommand* record,
                                   const std::function<void(ZRenderSet&)>& call);
    void RestoreDependentAxes(const QDomElement& element, const QString& attribute,
                              ZAxisUsage::AxisRole role);

    static int sCountOfPlotAreas;

    // Guarded: a renderer may go while it carries the mark.
    QPointer<ZTwoDimensionDataRender> mHoverMarkedRenderer;
    bool mShowDataAreaFocus = true;
    bool mOriginLocked = false;
    bool mAllAxisScalesLocked = false;
    ZCheckListWithStateType mCurveFitCheckList;
    bool mShowCurveFitsFlag = false;
    ZDataArea mDataArea;
    QList<ZLinearAxis*> mLeftAxes;
    QList<ZLinearAxis*> mRightAxes;
    QList<ZRenderSet*> mRenderSets;
    IPlotAreaOwner* mOwner;
    QPointF mHoverPosition{-1.0, -1.0};
    quint32 mHoverModeFlags = 0;
    std::unique_ptr<ZRenderSetAggregator> mRenderSetAggregator;
    ZLinearAxis* mHorizontalAxis = nullptr;
    ZLinearAxis* mMasterDependentAxis = nullptr;
    QString mIndependentMeasurementName = QStringLiteral("Uninitialized Independent Source");
    bool mHovered = false;
    int mInstanceNumber;
    SynchronizationMode mSynchronizationMode = ZLinearAxisEnums::NotSynchronized;
};
