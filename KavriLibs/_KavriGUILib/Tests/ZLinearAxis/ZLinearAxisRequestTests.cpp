/*
 * Checks ZLinearAxis through its public calls: unit and measurement changes, linked axes, tick and
 * label layout, range limits and the requests of a measurement selector. AxisRequestTest builds an
 * axis whose owner lends it a unit bundle; a request goes from the axis or its selector to the
 * owner or the bundle, and the tests read the result back from the range, the bundle and the lists
 * kept by the recording owner and customer. Most checks compare those lists whole, so an extra
 * notification fails as surely as a missing one.
 */
#include "AxisTestSupport.h"
#include "ZDataSelectorGraphicsItem.h"
#include "ZNumberFormatter.h"
#include "ZUnitManager.h"

#include <QDomDocument>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace
{
// A horizontal axis reading through a bundle its owner lends it, with metres, centimetres and a unit
// whose conversion yields no number in the unit table.
class AxisRequestTest : public ::testing::Test
{
protected:
    // The owner gets its bundle before the axis is built with it. The customer joins last, so
    // nothing reported while SceneAxis sets up the 0 to 2 range reaches the list that the tests
    // compare.
    void SetUp() override
    {
        QDomDocument document;
        // A unit's number is its group times 256 plus its place in the group: metres are 5 * 256 +
        // 0 = 1280, centimetres 1281 and the unit with scale 0 is 1282.
        document.setContent(QStringLiteral("<Catalog><Units><UnitGroup ID=\"5\">"
                                           "<Unit ID=\"0\" Tag=\"m\" Scale=\"1\" Offset=\"0\"/>"
                                           "<Unit ID=\"1\" Tag=\"cm\" Scale=\"100\" Offset=\"0\"/>"
                                           "<Unit ID=\"2\" Tag=\"void\" Scale=\"0\" Offset=\"0\"/>"
                                           "</UnitGroup></Units></Catalog>"));
        ZUnitManager::Reset();
        ZUnitManager::Initialize(document.documentElement());
        owner.bundle = &bundle;
        axis = AxisTest::SceneAxis(scene, true, {500, 30}, 0.0, 2.0, &owner);
        axis->AddLinearAxisCustomer(&customer);
    }
    void TearDown() override
    {
        axis->RemoveLinearAxisCustomer(&customer);
        axis.reset();
        ZUnitManager::Reset();
    }

    QGraphicsScene scene;
    AxisTest::UnitBundle bundle;
    AxisTest::RecordingAxisOwner owner;
    AxisTest::RecordingCustomer customer;
    // Declared last, so it is destroyed before the scene even if TearDown has not reset it. A
    // scene that died first would delete the axis that this pointer still owns.
    std::unique_ptr<ZLinearAxis> axis;
};

// Hears the bundle's unit when the notification comes.
class UnitWitness : public AxisTest::RecordingCustomer
{
public:
    explicit UnitWitness(const AxisTest::UnitBundle& bundle) : mBundle(bundle) {}
    void AxisChangingUnitOfMeasure(const ZLinearAxis&, ZData::UnitType::Enum, ZData::UnitType::Enum) override
    {
        // Reads the bundle at the moment of the call and ignores both unit arguments, so the entry
        // shows whether the bundle was switched before or after the customers were told.
        heard << QString::number(int(mBundle.unit));
    }

private:
    const AxisTest::UnitBundle& mBundle;
};
} // namespace

TEST_F(AxisRequestTest, AUnitChangeConvertsTheRangeAndIsHeardAfterTheBundleChanged)
{
    UnitWitness witness(bundle);
    axis->AddLinearAxisCustomer(&witness);
    axis->ChangeAxisUnitOfMeasure(ZData::UnitType::Centimeters);
    EXPECT_DOUBLE_EQ(axis->GetUnitMinimum(), 0.0);
    EXPECT_DOUBLE_EQ(axis->GetUnitMaximum(), 200.0);
    EXPECT_EQ(customer.heard, QStringList{QStringLiteral("10 1280>1281")});
    EXPECT_EQ(witness.heard, QStringList{QString::number(int(ZData::UnitType::Centimeters))});
    // The witness is a local but the axis belongs to the fixture, so it has to leave the axis
    // before going out of scope.
    axis->RemoveLinearAxisCustomer(&witness);
}

TEST_F(AxisRequestTest, AUnitChangeWithoutANumberKeepsTheRange)
{
    // Written straight into the bundle, so the axis converts nothing on the way in. The request
    // for metres then starts from a unit with scale 0: the unit does change, but the range stays 0
    // to 2 instead of becoming NaN.
    bundle.unit = ZData::UnitType::Enum(5 * 256 + 2);
    axis->ChangeAxisUnitOfMeasure(ZData::UnitType::Meters);
    EXPECT_EQ(axis->GetUnitMinimum(), 0.0);
    EXPECT_EQ(axis->GetUnitMaximum(), 2.0);
    EXPECT_EQ(axis->GetUnitRange(), 2.0);
    EXPECT_EQ(bundle.unit, ZData::UnitType::Meters);
}

TEST_F(AxisRequestTest, AMeasurementChangeResetsOrMovesToTheDateTimeStart)
{
    owner.resetOnMeasurementChange = true;
    axis->ChangeAxisMeasurement(ZDataToken());
    EXPECT_EQ(axis->GetUnitMinimum(), 0.0);
    EXPECT_EQ(axis->GetUnitMaximum(), 10.0);
    EXPECT_EQ(bundle.connections, 1);
    EXPECT_EQ(customer.heard.last(), QStringLiteral("9"));

    // For date and time data the range starts at the owner's dateTimeStart and is again 10 long:
    // 1700000000 to 1700000010.
    bundle.dateTime = true;
    owner.dateTimeStart = 1700000000;
    axis->ChangeAxisMeasurement(ZDataToken());
    EXPECT_EQ(axis->GetUnitMinimum(), 1700000000.0);
    EXPECT_EQ(axis->GetUnitMaximum(), 1700000010.0);
    EXPECT_TRUE(axis->GetScaleValues().IsDateTimeAxis());
}

TEST_F(AxisRequestTest, SelectorRequestsGoToTheOwnerAndReversalsDoNothing)
{
    ZDataToken token;
    ZDataToken old;
    // Requests go to the owner and the axis does not carry them out itself, so the maximum is
    // still 2 after the centimetres request. The two replace slots add nothing to the owner's
    // list.
    axis->SlotUserRequestMeasurementChange(nullptr, token);
    axis->SlotUserRequestUnitChange(nullptr, ZData::UnitType::Centimeters);
    axis->SlotReplaceMeasurement(nullptr, token, old, true);
    axis->SlotReplaceAddedMeasurement(nullptr, token, old, false);
    EXPECT_EQ(owner.calls, (QStringList{QStringLiteral("measurement"), QStringLiteral("unit")}));
    EXPECT_EQ(customer.heard, QStringList{QStringLiteral("8")});
    EXPECT_EQ(axis->GetUnitMaximum(), 2.0);
}

TEST(ZLinearAxisMappingTest, RangeOperationsKeepTheirPoint)
{
    QGraphicsScene scene;
    auto axis = AxisTest::SceneAxis(scene, true, {510, 30}, 0.0, 100.0);
    double minimum = 0.0;
    double maximum = 100.0;
    // The border is ten pixels' worth of units at each end: 100 units over 510 pixels, times 10,
    // is about 1.96.
    axis->AddPleasingBorder(minimum, maximum);
    EXPECT_DOUBLE_EQ(minimum, -1000.0 / 510.0);
    EXPECT_DOUBLE_EQ(maximum, 100.0 + 1000.0 / 510.0);
    EXPECT_FALSE(axis->SetUnitMinimumAndMaximumValuesForAutoScale(std::nan(""), 1.0));
    EXPECT_FALSE(axis->SetLastCommandedUnitMinimumAndMaximumValues(3.0, 3.0));
    // The ends may come in reverse order. 120 to 150 lies wholly above the visible 0 to 100, hence
    // AboveView.
    ASSERT_TRUE(axis->SetLastCommandedUnitMinimumAndMaximumValues(150.0, 120.0));
    EXPECT_EQ(axis->GetCommandedDataViewableStatus(), ZLinearAxisEnums::AboveView);
}

TEST(ZLinearAxisSynchronizationTest, SharedGridlinesPutZeroOnTheMastersZeroLine)
{
    QGraphicsScene scene;
    auto master = AxisTest::SceneAxis(scene, false, {30, 200}, -10.0, 50.0);
    auto follower = AxisTest::SceneAxis(scene, false, {30, 200}, 0.0, 3.0);
    // This is a reference, so the writes change the master's own layout. Six divisions from -10 in
    // steps of 10 give lines at -10, 0, 10, 20, 30 and 40; the end at 50 gets none.
    ZLinearScaleValuesStateControls& state = master->GetScaleValues().State();
    state.FirstMajorDivisionValue = -10.0;
    state.MajorDivisionSize = 10.0;
    state.NumberOfMajorDivisions = 6.0;
    QVector<QLineF> majors;
    QVector<QLineF> minors;
    master->GetTickLocations(majors, minors);
    ASSERT_EQ(majors.size(), 6);

    follower->SetMasterSynchronizedAxis(master.get(), ZLinearAxisEnums::SharedGridlines);
    const ZLinearScaleValuesStateControls& followed = follower->GetScaleValues().State();
    EXPECT_EQ(followed.NumberOfMajorDivisions, 6.0);
    // First value over size is -1 on both axes, so zero lies one division above the first line on
    // each. The sixth line, majors[5], is then -1 + 5 = 4 divisions above zero, where the
    // follower's 4 * size must fall.
    EXPECT_DOUBLE_EQ(followed.FirstMajorDivisionValue / followed.MajorDivisionSize, -1.0);
    EXPECT_NEAR(follower->ValueToPixel(0.0), master->ValueToPixel(0.0), 1.0);
    EXPECT_NEAR(follower->ValueToPixel(4.0 * followed.MajorDivisionSize), majors[5].y1(), 1.0);
    follower->SetMasterSynchronizedAxis(nullptr, ZLinearAxisEnums::NotSynchronized);
}

namespace
{
// Paints the axis once at its own size, which lays out its scale values.
void PaintAxisOnWhite(ZLinearAxis& axis)
{
    QImage image(axis.size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    axis.paint(&painter, nullptr, nullptr);
}
} // namespace

TEST(ZLinearAxisPaintTest, TicksStandOnTheirValuesAndLabelsStayInside)
{
    QGraphicsScene scene;
    auto horizontal = AxisTest::SceneAxis(scene, true, {500, 30}, 0.0, 10.0);
    QVector<QLineF> majors;
    QVector<QLineF> minors;
    horizontal->GetTickLocations(majors, minors);
    const ZLinearScaleValuesStateControls& state = horizontal->GetScaleValues().State();
    ASSERT_FALSE(majors.isEmpty());
    EXPECT_DOUBLE_EQ(majors[0].x1(), horizontal->ValueToPixel(state.FirstMajorDivisionValue));
    EXPECT_EQ(majors[0].y1(), 0.0);
    EXPECT_EQ(majors[0].y2(), 7.0);
    // Splitting a major division into n parts takes n - 1 lines: five parts give four minor ticks.
    EXPECT_EQ(minors.size(), majors.size() * (int(state.NumberOfMinorDivisions) - 1));

    PaintAxisOnWhite(*horizontal);
    ASSERT_FALSE(horizontal->GetScaleValueRectangles().isEmpty());
    for (const QRectF& box : horizontal->GetScaleValueRectangles())
    {
        EXPECT_GE(box.left(), 3.0);
        EXPECT_LE(box.right(), 497.0);
    }
    EXPECT_TRUE(horizontal->IsOverScaleValue(horizontal->GetScaleValueRectangles().first().center()));

    auto vertical = AxisTest::SceneAxis(scene, false, {30, 200}, -5.0, 5.0);
    vertical->GetTickLocations(majors, minors);
    // The vectors still held the horizontal ticks, so a matching count also shows that
    // GetTickLocations replaces their contents.
    ASSERT_EQ(majors.size(), int(vertical->GetScaleValues().State().NumberOfMajorDivisions));
    // A left axis has its ticks at its right edge.
    EXPECT_EQ(majors[0].x2(), 30.0);
    EXPECT_EQ(majors[0].x1(), 23.0);
}

TEST(ZLinearAxisPaintTest, WithoutTheDrawFlagAVerticalAxisShowsNoDivisionsAndAHorizontalOneStillDoes)
{
    QGraphicsScene scene;
    auto vertical = AxisTest::SceneAxis(scene, false, {30, 200}, -5.0, 5.0);
    auto horizontal = AxisTest::SceneAxis(scene, true, {500, 30}, 0.0, 10.0);
    AxisTest::RecordingCustomer customer;
    vertical->AddLinearAxisCustomer(&customer);

    vertical->SetDrawFlag(false);
    horizontal->SetDrawFlag(false);
    EXPECT_FALSE(vertical->GetDrawFlag());
    EXPECT_EQ(customer.heard, QStringList{QStringLiteral("3")}) << "the gridlines must follow";

    QVector<QLineF> majors;
    QVector<QLineF> minors;
    vertical->GetTickLocations(majors, minors);
    EXPECT_TRUE(majors.isEmpty());
    EXPECT_TRUE(minors.isEmpty());
    // Both counts start at -1, so the 0 for the majors can only come from the call. The minor
    // count stays positive, and outputs that are not wanted may be null.
    int minorCount = -1;
    int majorCount = -1;
    vertical->GetDivisionSettings(&minorCount, &majorCount, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(majorCount, 0);
    EXPECT_GT(minorCount, 0);
    PaintAxisOnWhite(*vertical);
    EXPECT_TRUE(vertical->GetScaleValueRectangles().isEmpty());

    horizontal->GetTickLocations(majors, minors);
    EXPECT_FALSE(majors.isEmpty());

    // Setting it again tells nobody; turning it back on brings the ticks back.
    vertical->SetDrawFlag(false);
    vertical->SetDrawFlag(true);
    EXPECT_EQ(customer.heard, (QStringList{QStringLiteral("3"), QStringLiteral("3")}));
    vertical->GetTickLocations(majors, minors);
    EXPECT_EQ(majors.size(), int(vertical->GetScaleValues().State().NumberOfMajorDivisions));
    vertical->RemoveLinearAxisCustomer(&customer);
}

TEST_F(AxisRequestTest, ADateTimeAxisLabelsItsTicksByTheLengthOfItsRange)
{
    bundle.dateTime = true;
    struct Row
    {
        double range;
        int firstFormat;
        int otherFormat;
    };
    // The ranges are in seconds: ten minutes, about 4.6 days, 365 days and ten times that. Each
    // has one format for the first tick and one for the others; only the longest uses the same for
    // both.
    const Row rows[] = {{600.0, 1, 5}, {400000.0, 7, 4}, {86400.0 * 365, 6, 3}, {86400.0 * 3650, 2, 2}};
    for (const Row& row : rows)
    {
        ASSERT_TRUE(axis->SetUnitMinimumAndMaximumValues(1e9, 1e9 + row.range));
        for (const auto& [first, format] :
             {std::pair{true, row.firstFormat}, std::pair{false, row.otherFormat}})
        {
            ZNumberFormatter formatter;
            formatter.SetNumericOutputFormatMode(ZNumberFormatter::DateTimeMode);
            formatter.SetDateTimeFormat(DateTimeFormat::Enum(format));
            EXPECT_EQ(axis->GetTickTextValue(1e9 + 60.0, first),
                      formatter.GetTextualRepresentation(1e9 + 60.0))
                << row.range << (first ? " first" : " other");
        }
    }
    EXPECT_NE(axis->GetTickTextValue(1e9, true), QString::number(1e9, 'f', 0));
}

TEST(ZLinearAxisSettingsTest, BehaviourAndDivisionLocksTakeEffectWhenAsked)
{
    QGraphicsScene scene;
    auto axis = AxisTest::SceneAxis(scene, true, {500, 30}, -5.0, 10.0);
    // Setting a limit leaves the current range alone; -5 to 10 stays until
    // BehaviorSettingsHaveChanged applies the limit and lifts the minimum to 0.
    axis->SetEnforceMinimumAllowableUnitValue(true);
    axis->SetMinimumAllowableUnitValue(0.0);
    EXPECT_EQ(axis->GetUnitMinimum(), -5.0);
    axis->BehaviorSettingsHaveChanged();
    EXPECT_EQ(axis->GetUnitMinimum(), 0.0);
    EXPECT_EQ(axis->GetUnitMaximum(), 10.0);

    axis->SetLockDivisionSettings(true);
    const double size = axis->GetScaleValues().State().MajorDivisionSize;
    // The same request succeeds after unlocking, so the refusal comes from the lock and not from
    // the number 30.
    EXPECT_FALSE(axis->GetScaleValues().SetDesiredNumberOfMajorDivisions(30.0));
    EXPECT_EQ(axis->GetScaleValues().State().MajorDivisionSize, size);
    axis->SetLockDivisionSettings(false);
    EXPECT_TRUE(axis->GetScaleValues().SetDesiredNumberOfMajorDivisions(30.0));
}

namespace
{
// The axis as the game builds it: with a measurement selector.
class SelectorAxis : public ZLinearAxis
{
public:
    using ZLinearAxis::ZLinearAxis;
    // A virtual call made in the ZLinearAxis constructor would not reach this override, so the
    // axis must be completed through ConstructionCompleteInitialization once the whole object
    // exists.
    ZDataSelectorGraphicsItem* CreateMeasurementSelector() override
    {
        return new ZDataSelectorGraphicsItem(this, ZDataSelectorGraphicsItem::NoExtraCategory, true);
    }
};
} // namespace

TEST_F(AxisRequestTest, AnAxisWithASelectorShowsItsInputAndForwardsTheSelectorsRequests)
{
    SelectorAxis selectorAxis(nullptr, nullptr, &owner, true, false);
    // The scene takes ownership of an item that lives on the stack; removeItem at the end gives it
    // back before the axis is destroyed.
    scene.addItem(&selectorAxis);
    selectorAxis.ConstructionCompleteInitialization();
    selectorAxis.resize(500, 60);
    ZDataSelectorGraphicsItem* selector = selectorAxis.GetMeasurementSelector();
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selectorAxis.GetInputIndex(), 0u);
    EXPECT_EQ(selector->GetInputIndex(), 0u);
    EXPECT_EQ(selector->GetDataBundle(), &bundle);
    EXPECT_EQ(selectorAxis.GetAxisUnitOfMeasure(), ZData::UnitType::Meters);
    // Under a horizontal axis the selector sits centred above the bottom margin.
    const QRectF box = selectorAxis.mapRectFromItem(selector, selector->boundingRect());
    EXPECT_NEAR(box.center().x(), 250.0, 1.0);
    EXPECT_NEAR(box.bottom(), 55.0, 1.0);

    emit selector->UserRequestUnitChange(selector, ZData::UnitType::Centimeters);
    ZDataToken token;
    emit selector->UserRequestAddMeasurement(selector, token);
    const ZAdapterToken smoothing = ZAdapterToken::CreateEditSmoothSpanAdapterToken(5);
    emit selector->UserRequestAdapterChange(selector, smoothing);
    EXPECT_EQ(owner.calls,
              (QStringList{QStringLiteral("unit"), QStringLiteral("add"), QStringLiteral("adapter")}));
    EXPECT_TRUE(bundle.adapters.isEmpty()) << "the owner decides, the axis changes nothing itself";

    // Without an owner the axis applies the adapter to its own input.
    selectorAxis.SetILinearAxisOwner(nullptr);
    // With the owner gone the axis still reaches the bundle, which now records input 0 and the
    // adapter's type.
    emit selector->UserRequestAdapterChange(selector, smoothing);
    EXPECT_EQ(bundle.adapters, QStringList{QStringLiteral("0: %1").arg(int(smoothing.GetAdapterType()))});
    scene.removeItem(&selectorAxis);
}
