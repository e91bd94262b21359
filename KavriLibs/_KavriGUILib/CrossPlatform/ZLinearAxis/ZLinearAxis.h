/*
 * Declares the widget that turns a range of values into positions along one side of a plot. The
 * range lives in a ZLinearScaleValues member, while the pixel side is a stored scale factor and a
 * cached rectangle; GetPixelMap joins the two, so a change to either leaves the mapping stale
 * until the other has been brought into step. Axes are linked through the interface that serves
 * every other listener: an axis sends notifications to its customers and is itself a customer that
 * can receive them from its peers. Building one takes two steps, constructor then
 * ConstructionCompleteInitialization, and the suppression flag starts out set to cover the gap.
 */
#pragma once
#include "IAxisBehaviorControl.h"
#include "IDataBundleOwner.h"
#include "INumericMapping.h"
#include "IScaleValueControllerOwner.h"
#include "ZAdapterToken.h"
#include "ZDataToken.h"
#include "ZAxisAppearanceControl.h"
#include "ZLinearAxisCustomer.h"
#include "ZLinearAxisEnums.h"
#include "ZLinearAxisUITextProvider.h"
#include "ZLinearScaleValues.h"
#include "ZAdapterToken.h"
#include "ZDataToken.h"
#include "ZNumberFormatter.h"
#include "ZPointEx.h"
#include "ZValuePixelMap.h"

#include <QGraphicsWidget>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QVector>
#include <algorithm>
#include <memory>

class IDataSelector;
class IAxisPlotArea;
class IInterdependentSizeObjectContainer;
class QDomElement;
class ILinearAxisOwner;
class QDomElement;
class ZDataSelectorGraphicsItem;
// Stays incomplete for every includer of this header, which is enough for the std::unique_ptr
// member as long as nothing here has to delete the object.
class UndoLinearAxisChange;
namespace ZData
{
class IDataBundle;
}

// One axis of a plot: maps its unit range onto its length in pixels, keeps the division layout its
// gridlines follow, tells its customers of every change and follows a master axis when bound to one.
class ZLinearAxis : public QGraphicsWidget,
                    public ZData::IDataBundleOwner,
                    public INumericMapping,
                    public IAxisBehaviorControl,
                    public ZAxisAppearanceControl,
                    public ZLinearAxisCustomer,
                    public ZLinearAxisUITextProvider,
                    public IScaleValueControllerOwner
{
    Q_OBJECT
public:
    using SynchronizationMode = ZLinearAxisEnums::SynchronizationMode;
    using MappingAxisNotification = ZLinearAxisEnums::MappingAxisNotification;
    using ScaleValueDistribution = ZLinearAxisEnums::ScaleValueDistribution;
    using ViewableStatus = ZLinearAxisEnums::ViewableStatus;
    using ZLinearScaleValues = ::ZLinearScaleValues;

    // Restores the customer notifications of one axis to another when it goes out of scope.
    class ZSuspendNotificationsAutomator
    {
    public:
        // Both axes are held by reference, so they must outlive this object. Give it a named local
        // variable: an unnamed temporary is destroyed at the end of its own statement, and the
        // restoring would happen before the work it is meant to cover.
        ZSuspendNotificationsAutomator(ZLinearAxis& axis, const ZLinearAxis& other);
        ~ZSuspendNotificationsAutomator();
        // A copy would run the destructor a second time for the same pair of axes, so copying is
        // ruled out.
        ZSuspendNotificationsAutomator(const ZSuspendNotificationsAutomator&) = delete;
        ZSuspendNotificationsAutomator& operator=(const ZSuspendNotificationsAutomator&) = delete;

    private:
        ZLinearAxis& mAxis;
        const ZLinearAxis& mOther;
    };

    // ConstructionCompleteInitialization must follow; until then customers hear nothing.
    ZLinearAxis(QGraphicsWidget* parent, IAxisPlotArea* plotArea, ILinearAxisOwner* owner, bool horizontal,
                bool minorDivisions);
    // Has to be defined where UndoLinearAxisChange is a complete type, because destroying
    // mPendingChange deletes one. Defaulting it in this header would fail to compile for includers
    // that see just the forward declaration.
    ~ZLinearAxis() override;

    void ConstructionCompleteInitialization();
    // None in this class; a subclass that shows its measurement returns its selector.
    virtual ZDataSelectorGraphicsItem* CreateMeasurementSelector() { return nullptr; }

    int GetInstanceNumber() const { return mInstanceNumber; }
    bool IsHorizontal() const override { return mHorizontal; }
    bool IsHorizontalAxis() const { return mHorizontal; }
    IAxisPlotArea* GetPlotArea() const { return mPlotArea; }
    ILinearAxisOwner* GetILinearAxisOwner() const { return mOwner; }
    void SetILinearAxisOwner(ILinearAxisOwner* owner);
    // The plot area marks an axis as initialising while it builds a dependent axis around it.
    void SetInitializing(bool initializing) { mSuppressNotifications = initializing; }
    // Reads the same flag that silences notifications, so "initialising" and "silenced" are one
    // state. SetInitializing only stores the flag: clearing it sends nothing by itself, and a
    // caller that changed the axis meanwhile has to see to any notification.
    bool IsInitializing() const { return mSuppressNotifications; }

    // The bundle the axis reads its measurement through; the input it shows is -1 without a selector.
    ZData::IDataBundle* GetDataBundle() const { return mDataBundle; }
    // The cast turns the -1 of an axis without a selector into the largest unsigned value,
    // 4294967295 where int has 32 bits. Test for that value or for a missing selector; a check for
    // less than zero can't succeed.
    unsigned int GetInputIndex() const { return static_cast<unsigned int>(mInputIndex); }
    ZDataSelectorGraphicsItem* GetMeasurementSelector() const { return mMeasurementSelector; }
    ZData::UnitType::Enum GetAxisUnitOfMeasure() const;
    QString GetAxisName() const;
    ZDataToken GetAxisDataToken() const;
    bool IsDateTimeAxis() const;
    virtual void ChangeAxisMeasurement(const ZDataToken& token);
    virtual void ChangeAxisUnitOfMeasure(ZData::UnitType::Enum unit);
    void ChangeAxisAdapter(const ZAdapterToken& token);

    QString GetBundleOwnerDescription() override { return QStringLiteral("ZLinearAxis"); }
    bool AllowsOffsetAdapter() override { return false; }
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return true;
    }

    // The document element "ZLinearAxis" under the given parent.
    virtual void SaveAttributes(QDomElement& parent);
    virtual void RestoreAttributes(QDomElement& parent);
    bool GetShowCustomName() const { return mShowCustomName; }
    // Only stores the choice. No repaint is requested here, so a caller that wants the change on
    // screen at once must ask for one.
    void SetShowCustomName(bool show) { mShowCustomName = show; }

    // Read by the plot area.
    bool mHovered = false;
    // Held apart from mMasterAxis, although SetMasterSynchronizedAxis takes the mode and the
    // master together. Assigning this field directly leaves the master pointer as it was.
    SynchronizationMode mSynchronizationMode = ZLinearAxisEnums::NotSynchronized;

    // Range.
    double GetUnitMinimum() const { return mScaleValues.State().MinimumUnitValue; }
    double GetUnitMaximum() const { return mScaleValues.State().MaximumUnitValue; }
    // Read from the state as a field of its own and not subtracted here, so code that edits an end
    // of the range in the state must see that UnitRange still equals maximum minus minimum.
    double GetUnitRange() const { return mScaleValues.State().UnitRange; }
    // False, changing nothing, for an end that is not a finite number or a range the controller refuses.
    bool SetUnitMinimumAndMaximumValues(double minimum, double maximum);
    bool InternalSetUnitMinimumAndMaximumValues(double minimum, double maximum, bool computeRuler);
    void CenterZeroPoint();
    virtual void ZoomToSpecifiedPoint(double factor, double point, bool notifyAllCustomers);
    // Both ends are changed in place. Pass copies if the range without its border is still needed
    // afterwards.
    virtual void AddPleasingBorder(double& minimum, double& maximum);
    ViewableStatus GetCommandedDataViewableStatus() const;
    // Autoscaling as data arrives: widens, pages or slides the range by the automatic scaling mechanism so
    // that [minimum, maximum] shows; false when nothing moved.
    virtual bool BringUnitMinimumAndMaximumValuesIntoView(double minimum, double maximum);
    // Autoscaling that keeps zero on its pixel; the coordinate along this axis of each point counts.
    virtual bool ScaleAxisRulerForLockedOrigin(ZPointEx<double> minimum, ZPointEx<double> maximum,
                                               double pixelMovement, bool notify);
    const ZLinearScaleValues& GetScaleValues() const { return mScaleValues; }
    // Gives write access to the controller itself. Going through this reference skips the
    // finite-number check promised by SetUnitMinimumAndMaximumValues, and the call does not touch
    // mUnitToPixelScale.
    ZLinearScaleValues& GetScaleValues() { return mScaleValues; }
    bool SetLastCommandedUnitMinimumAndMaximumValues(double a, double b);
    bool SetUnitMinimumAndMaximumValuesForAutoScale(double minimum, double maximum);
    // The adjusted ends come back through the references while the axis stays unchanged, so the
    // caller still has to apply them.
    bool ClampToAllowableUnitRange(double& minimum, double& maximum) const;

    // Mapping, in the axis' own coordinates.
    void SetOriginLocationInPixelSpace(int pixel) override;
    double ValueToPixel(double value) const override;
    // The mapping as it stands, for work that maps many values or outlives this call.
    ZValuePixelMap GetPixelMap() const
    {
        // The fixed point of the mapping is the left edge of a horizontal axis but the bottom edge
        // of a vertical one, because y grows downwards in Qt. With mTop 10 and mHeight 200 a
        // vertical axis passes 210; with mLeft 40 a horizontal one passes 40. Fetch a new map
        // after the range, scale or rectangle changes.
        return ZValuePixelMap(GetUnitMinimum(), GetUnitMaximum(), mUnitToPixelScale,
                              mHorizontal ? mLeft : mTop + mHeight, mHorizontal);
    }
    double PixelToValue(double pixel) const override;
    // Converts a distance, not a position, so the origin of the axis plays no part. The parameter
    // is an int: a movement of 2.9 pixels passed in arrives as 2.
    double PixelChangeToValueChange(int pixels) const override;
    // Measures against the range given instead of the axis' present one, for callers whose
    // reference range differs from what is now shown.
    double PixelChangeToValueChange(int pixels, double minimum, double maximum) const override;
    double ValueChangeToPixelChange(double change) const override;
    void SetScale(double pixelsPerUnit);
    double GetScale() const { return mUnitToPixelScale; }

    // Divisions and size. Without the draw flag a vertical axis lays out no ticks and the division
    // settings report no major divisions.
    void SetDrawFlag(bool draw);
    bool GetDrawFlag() const { return mDraw; }
    virtual void GetDivisionSettings(int* minorDivisions, int* majorDivisions, double* firstMajorValue,
                                     double* majorDivisionSize, double* zeroTolerance, int* precision) const;
    void ComputeRuler();
    void UpdateUnitToPixelScale();
    void UpdateScaleValueDisplayPrecision();
    QString GetTickTextValue(double value, bool first) const;
    void GetTickLocations(QVector<QLineF>& major, QVector<QLineF>& minor) const;
    bool IsOverScaleValue(QPointF point) const;
    // Refers to the live list. Copy it if the rectangles must survive the next time the scale
    // values are laid out.
    const QList<QRectF>& GetScaleValueRectangles() const { return mScaleValueRectangles; }
    void PositionMeasurementSelector();
    void SetRequiredDivisionSettings(double majorDivisions, double minorDivisions, double startingDivision,
                                     ScaleValueDistribution distribution);
    // The master's tick lines kept while following it.
    const QVector<QLineF>& GetMasterMajorLines() const { return mMasterMajorLines; }
    QRectF MeasureText(const QString& text) const;
    // Virtual, so an override may answer with something other than mCriticalDimension; code that
    // reads the field directly would miss it.
    virtual double GetCriticalDimension() const { return mCriticalDimension; }
    bool UpdateCriticalDimenson();
    void CheckBoundsAndRequestSpace();
    double GetMinimumMajorDivisions() const override { return mMinimumMajorDivisions; }
    double GetMaximumMajorDivisions() const override { return mMaximumMajorDivisions; }

    // Customers.
    void NotifyCustomers(MappingAxisNotification notification, bool notifyAllCustomers);
    void AddLinearAxisCustomer(ZLinearAxisCustomer* customer);
    void RemoveLinearAxisCustomer(ZLinearAxisCustomer* customer);
    bool HasLinearAxisCustomer(const ZLinearAxisCustomer* customer) const;
    // Needs a matching RestoreCustomerNotifications for the same axis.
    // ZSuspendNotificationsAutomator does the restoring on every way out of a scope, early returns
    // and exceptions included.
    void SuspendCustomerNotifications(const ZLinearAxis& other);
    void RestoreCustomerNotifications(const ZLinearAxis& other);
    bool GetSendNotificationToThisCustomer(const ZLinearAxisCustomer* customer) const;
    bool GetCustomerDesiredUnitRange(double& minimum, double& maximum);
    using ZLinearAxisCustomer::AxisAddedToPlotArea;
    using ZLinearAxisCustomer::AxisRemovedFromPlotArea;
    // Declaring these names here would hide the ZLinearAxisCustomer functions that share them. The
    // using declarations above keep those overloads callable on a ZLinearAxis.
    void AxisRemovedFromPlotArea();
    void AxisAddedToPlotArea(const ILinearAxisOwner* owner);

    // Synchronisation.
    void SetMasterSynchronizedAxis(ZLinearAxis* master, SynchronizationMode mode);
    ZLinearAxis* GetMasterSynchronizedAxis() const { return mMasterAxis; }
    // The master is const, so values flow one way, from the master into this axis.
    void SynchronizeToAxis(MappingAxisNotification notification, const ZLinearAxis& master);
    void SynchronizeToAxisForAutoScale(MappingAxisNotification notification, const ZLinearAxis& master);

    // Gestures and their undo.
    void InitializeDragOrScaleOperations(const QPointF& point);
    bool ScaleAxisRuler(const QPointF& point, bool notify);
    bool TranslateAxisRulerPixelSpace(const QPointF& point, bool notify);
    bool TranslateAxisRulerPixelSpace(double pixels, bool notify);
    // Takes the shift in units of the axis, where the overloads above take pixels: at 4 pixels per
    // unit, a shift of 5 units covers the same distance as 20 pixels.
    bool TranslateAxisRulerDataSpace(double units, bool notify);
    bool AllowMinimumUnitValueChange(double value) const;
    bool AllowMaximumUnitValueChange(double value) const;
    void InitializeTranslateDataArea();
    void UpdateTranslateDataArea();
    void CompleteTranslateDataArea();
    void CancelTranslateDataArea();
    // The state is a non-const reference, so an override may write to it. Don't pass one that has
    // to stay as it is.
    virtual void ApplyUndoRedoSettings(ZLinearScaleValuesStateControls& state);

    // Settings.
    void BehaviorSettingsHaveChanged() override;
    void SetTranslationLocked(bool locked) override;
    void AppearanceSettingsHaveChanged() override;
    void SetLockDivisionSettings(bool lock) override;
    bool GetLockDivisionSettings() const override;

    // As a customer of its peers.
    void AxisDivisionSettingsHaveChanged(const ZLinearAxis& other) override;
    void AxisScalingHasChanged(const ZLinearAxis& other) override;
    void AxisScalingHasChangedForAutoScale(const ZLinearAxis& other) override;
    void AxisTranslationHasChanged(const ZLinearAxis& other) override;
    void AxisBeingDestroyed(const ZLinearAxis& other) override;
    bool IsAxisOrPlotArea() const override { return true; }
    void AxisEndingChangeMeasurement(const ZLinearAxis& other, const ZDataToken& token) override;
    void AxisChangingUnitOfMeasure(const ZLinearAxis& other, ZData::UnitType::Enum oldUnit,
                                   ZData::UnitType::Enum newUnit) override;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

public slots:
    void SlotMeasurementSelectorSizeChanged(ZDataSelectorGraphicsItem* selector, QSizeF size);
    // The token is a non-const reference, which Qt cannot put in a queued connection. Signals for
    // this slot and the others taking such tokens must be delivered directly, in the same thread.
    void SlotUserRequestMeasurementChange(IDataSelector* selector, ZDataToken& token);
    void SlotUserRequestAddMeasurement(IDataSelector* selector, ZDataToken& token);
    void SlotUserRequestRemoveMeasurement(IDataSelector* selector, ZDataToken& token);
    void SlotUserRequestUnitChange(IDataSelector* selector, ZData::UnitType::Enum unit);
    void SlotUserRequestAdapterChange(IDataSelector* selector, ZAdapterToken token);
    void SlotReplaceMeasurement(IDataSelector* selector, ZDataToken& token, ZDataToken& oldToken,
                                bool isReversal);
    void SlotReplaceAddedMeasurement(IDataSelector* selector, ZDataToken& token, ZDataToken& oldToken,
                                     bool isReversal);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void wheelEvent(QGraphicsSceneWheelEvent* event) override;
    // Stops hover moves here, as the base handler is not called; entering and leaving have their
    // own handlers.
    void hoverMoveEvent(QGraphicsSceneHoverEvent*) override {}
    void resizeEvent(QGraphicsSceneResizeEvent* event) override;
    void moveEvent(QGraphicsSceneMoveEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    // The extent along which values are spread: 300 for a horizontal axis 300 wide and 40 high,
    // and also for a vertical one 40 wide and 300 high. It is 0 until the rectangle has been
    // filled in, so check before dividing by it.
    double AxisLength() const { return mHorizontal ? mWidth : mHeight; }
    void CopyScaleFrom(const ZLinearAxis& master);
    void FollowSharedGridlines(MappingAxisNotification notification, const ZLinearAxis& master);
    void DrawHorizontal(QPainter& painter);
    void DrawVertical(QPainter& painter);
    void DrawTicksAndScaleValues(QPainter& painter);
    void GetTickLocationsForHorizontalAxis(QVector<QLineF>& major, QVector<QLineF>& minor) const;
    void GetTickLocationsForVerticalAxis(QVector<QLineF>& major, QVector<QLineF>& minor) const;
    // Starts the pending change of a gesture, or moves its undo state to the present.
    void BeginPendingChange();
    void PushPendingChange();
    bool StepTickSizeForDrag(double valueChange);
    // Hands a scaled range to the controller where the allowable range lets it, then chooses the ruler.
    void ApplyScaledRange(double minimum, double maximum);
    bool HasOwnerAtRest() const;
    int DateTimeLevel() const;
    // A division count as a whole number; 0 for one a damaged document left unusable.
    static int DrawableDivisionCount(double count);

    // Shared by all axes and not atomic, so axes must be created and destroyed on one thread, as
    // Qt requires of graphics items anyway.
    static int sCountOfAxes;

    ZData::IDataBundle* mDataBundle = nullptr;
    // Goes with mDataBundle and must be updated whenever that pointer is replaced. Starting as
    // true beside a null pointer does no harm, since deleting null does nothing.
    bool mOwnsBundle = true;
    int mInputIndex = -1;
    ZDataSelectorGraphicsItem* mMeasurementSelector = nullptr;
    bool mShowCustomName = false;
    bool mScaleMode = false;
    // Held by value, separate from the state inside mScaleValues.
    ZLinearScaleValuesStateControls mScaleStateAtDragStart;
    double mOriginPixelAtDragStart = 0.0;
    int mScalingRegionAtDragStart = 0;
    QPointF mDragPoint;
    double mValueAtDragStart = 0.0;
    QList<QRectF> mScaleValueRectangles;
    QVector<QLineF> mMasterMajorLines;
    QVector<QLineF> mMasterMinorLines;

    // Has no initialiser, like mMinorDivisions, the two division limits, mSizeContainer and
    // mHorizontal. The constructor must set all of them, or they hold indeterminate values.
    int mInstanceNumber;
    std::unique_ptr<UndoLinearAxisChange> mPendingChange;
    IAxisPlotArea* mPlotArea = nullptr;
    // Plain pointers that keep nobody alive. A customer has to be removed before it is destroyed,
    // otherwise the next notification would call through a dangling pointer.
    QList<ZLinearAxisCustomer*> mCustomers;
    QList<const ZLinearAxisCustomer*> mSuspendedCustomers;
    bool mNotifying = false;
    // Null while no master is followed. It does not keep the master alive, so it must be cleared
    // when the master goes; AxisBeingDestroyed is the callback that tells a customer of that.
    ZLinearAxis* mMasterAxis = nullptr;
    bool mMinorDivisions;
    bool mDraw = true;
    // Pixels per unit: an axis 200 pixels long that shows 50 units has a scale of 4. It depends on
    // both length and range, so a change to either makes it out of date.
    double mUnitToPixelScale = 1.0;
    double mZeroThreshold = 0.0;
    int mDisplayPrecision = 0;
    double mMaximumMajorDivisions;
    double mMinimumMajorDivisions;
    IInterdependentSizeObjectContainer* mSizeContainer;
    ILinearAxisOwner* mOwner = nullptr;
    // A copy of the rectangle kept beside QGraphicsWidget's own geometry and used by GetPixelMap
    // and AxisLength. Unless it is refreshed on a resize, values go on being mapped to the old
    // extent.
    double mLeft = 0.0;
    double mTop = 0.0;
    double mWidth = 0.0;
    double mHeight = 0.0;
    // Members are initialised in order of declaration, so the initialisers of the division limits
    // and mSizeContainer above must use the constructor's parameter; this field is not yet set
    // when they run.
    bool mHorizontal;
    double mMinimumCriticalDimension = 25.0;
    double mCriticalDimension = 30.0;
    ZData::UnitType::Enum mUnitBeforeChange = ZData::UnitType::None;
    bool mSuppressNotifications = true;
    // Declared after mSuppressNotifications, so the flag is already true while the controller is
    // being constructed.
    ZLinearScaleValues mScaleValues;
    ZNumberFormatter mNumberFormatter;
    double mLabelMargins[2] = {3.0, 5.0};
};
