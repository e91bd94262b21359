/*
 * Drives a data selector in a shown scene against a live bundle and measurement, and checks the
 * text it shows, the menus it opens and the requests it signals. Each test takes its selector from
 * AddSelector and, where it needs data, connects the bundle's input 1 with ConnectPosition or a
 * token of its own. Input arrives as keys through SendKey, as mouse events on the viewport or as
 * drag events sent to the scene. MenuOpening looks into the menu while its modal loop runs, and
 * RequestLog counts the signals that result.
 */
#include "DataSelector/GuiRecordingFixture.h"
#include "IDataInfo.h"
#include "EventPump.h"
#include "QStringHelper.h"
#include "ZDataIdentifiers.h"
#include "ZDataSelectorGraphicsItem.h"
#include "ZHWResourceInfo.h"
#include "ZTextItemWidget.h"
#include <QGraphicsSceneDragDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <gtest/gtest.h>

using KavriTest::MenuOpening;

namespace
{
// The selector with its menu fillers open to the test.
class OpenSelector : public ZDataSelectorGraphicsItem
{
public:
    OpenSelector() : ZDataSelectorGraphicsItem(nullptr, NoExtraCategory, false) {}
    using ZDataSelectorGraphicsItem::PopulateMenuWithUnits;
};

// Counts the request signals of a selector and keeps the last token and unit; its connections end with it.
struct RequestLog
{
    explicit RequestLog(ZDataSelectorGraphicsItem& selector)
    {
        QObject::connect(&selector, &ZDataSelectorGraphicsItem::UserRequestMeasurementChange, &context,
                         [this](IDataSelector*, ZDataToken& token)
                         {
                             ++measurement;
                             last = token;
                         });
        QObject::connect(&selector, &ZDataSelectorGraphicsItem::UserRequestRunChange, &context,
                         [this](IDataSelector*, ZDataToken& token)
                         {
                             ++run;
                             last = token;
                         });
        QObject::connect(&selector, &ZDataSelectorGraphicsItem::UserRequestUnitChange, &context,
                         [this](IDataSelector*, ZData::UnitType::Enum) { ++unit; });
        QObject::connect(&selector, &ZDataSelectorGraphicsItem::NamingConventionChanged, &context,
                         [this](IDataSelector*, ZData::NamingConventionID::Enum) { ++convention; });
    }
    int Requests() const { return measurement + run + unit; }
    int measurement = 0;
    int run = 0;
    int unit = 0;
    int convention = 0;
    ZDataToken last;
    // Declared last and therefore destroyed first, so the connections are cut while the counters
    // that the lambdas write to still exist.
    QObject context;
};

class DataSelectorTest : public GuiRecordingFixture
{
protected:
    void SetUp() override
    {
        GuiRecordingFixture::SetUp();
        position->SetShowDataSourceNameQualifier(false);
        position->SetNamingConvention(ZData::NamingConventionID::LongName);
        bundle = NewBundle2D();
    }

    // A selector in the scene, bound to input 1 of the test's bundle.
    OpenSelector* AddSelector(bool measurementPicker)
    {
        auto* selector = new OpenSelector();
        // The scene owns the selector from here on and deletes it with scene.clear() in TearDown.
        scene.addItem(selector);
        if (measurementPicker)
            selector->SetChannelPickerEnabled(true);
        else
            selector->SetDataSetPickerEnabled(true);
        selector->SetDataBundle(1, bundle);
        selector->setPos(50, 50);
        return selector;
    }

    void ConnectPosition() { bundle->ConnectInputToData(1, position->GetDataToken()); }

    // Sends the press straight to the selector, without a need for focus, and tells whether it was
    // accepted. A menu opened by the key runs inside this call until MenuOpening closes it, so a
    // test can check the outcome on the next line. Without a MenuOpening the call would wait for a
    // menu that nobody closes.
    bool SendKey(ZDataSelectorGraphicsItem* selector, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        scene.sendEvent(selector, &press);
        return press.isAccepted();
    }

    static QString UnitText(ZData::IDataBundle* b, unsigned int input)
    {
        QString unit;
        b->GetCurrentUnitForInput(input, unit);
        return unit;
    }

    ZData::IDataBundle* bundle = nullptr;
};
} // namespace

// The expected text is built from the unit the bundle reports at that moment, and no events are
// pumped in between, so the selector has to take up each new name or unit within the call that
// changes it.
TEST_F(DataSelectorTest, AnInputsMeasurementIsNamedWithItsUnitAndFollowsNameAndUnit)
{
    OpenSelector* selector = AddSelector(true);
    ConnectPosition();
    const QString name = position->GetLongName();
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(selector->GetText(),
              QStringHelper::BuildMeasurementUnitName(name, UnitText(bundle, 1), false, false));

    position->SetLongName(QStringLiteral("Walk"));
    EXPECT_EQ(selector->GetText(), QStringHelper::BuildMeasurementUnitName(
                                       QStringLiteral("Walk"), UnitText(bundle, 1), false, false));

    bundle->SetUnitForInput(1, ZData::UnitType::Centimeters);
    // If the unit were refused, the old text would still match itself and the next check would
    // prove nothing.
    ASSERT_EQ(bundle->GetCurrentUnitForInput(1), ZData::UnitType::Centimeters);
    EXPECT_EQ(selector->GetText(), QStringHelper::BuildMeasurementUnitName(
                                       QStringLiteral("Walk"), UnitText(bundle, 1), false, false));
}

TEST_F(DataSelectorTest, ADeletedSourceLeavesTheSelectorWithoutItsName)
{
    OpenSelector* selector = AddSelector(true);
    const ZDataToken entered =
        repo->AddUserEnteredData(QStringLiteral("Paces"), ZData::DataType::Numbers, true);
    bundle->ConnectInputToData(1, entered);
    // Shows that the name was there, since the last check would otherwise hold from the start.
    ASSERT_TRUE(selector->GetText().startsWith(QStringLiteral("Paces")));
    ASSERT_TRUE(repo->RemoveDataSource(entered.GetDataSourceID(), true));
    // The removal may reach the selector through queued events, so they are run until the name is
    // gone.
    EXPECT_TRUE(KavriTest::PumpUntil([&] { return !selector->GetText().contains(QStringLiteral("Paces")); }));
}

// A selector with a recorded run to offer loses its bundle. It has to drop both the pointer and
// the input index, and afterwards neither a key nor a click may open the menu.
TEST_F(DataSelectorTest, ADeletedBundleUnbindsTheSelectorAndALaterKeyOrClickOpensNothing)
{
    OpenSelector* selector = AddSelector(false);
    RecordRun(5);
    ConnectPosition();
    repo->ReleaseBundleInterface(bundle);
    // The test has released the bundle itself, so it must leave the list or TearDown would release
    // it again.
    bundles.clear();
    EXPECT_TRUE(KavriTest::PumpUntil([&] { return selector->GetDataBundle() == nullptr; }));
    EXPECT_EQ(selector->GetInputIndex(), ZDataSelectorGraphicsItem::kNoInput);

    // The watch also closes a menu that opens against expectation, so a failure shows as a count
    // and not as a hanging test.
    MenuOpening opening(*selector->GetMainMenu());
    EXPECT_FALSE(SendKey(selector, Qt::Key_Space));
    QTest::mouseMove(view.viewport(),
                     view.mapFromScene(selector->mapToScene(selector->boundingRect().center())));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      view.mapFromScene(selector->mapToScene(selector->boundingRect().center())));
    EXPECT_EQ(opening.openings, 0);
}

// Setting the convention already in force sends no signal, so the count is still 0 before the real
// change and exactly 1 after it.
TEST_F(DataSelectorTest, TheCurrentConventionIsNoChangeAndTheGenericNameComesFromTheCatalogue)
{
    OpenSelector* selector = AddSelector(true);
    ConnectPosition();
    RequestLog log(*selector);
    selector->SetNamingConvention(selector->GetNamingConvention());
    EXPECT_EQ(log.convention, 0);

    // Without the unit the text is the bare name and can be compared directly.
    selector->SetUnitsVisible(false);
    selector->SetNamingConvention(ZData::NamingConventionID::GenericName);
    EXPECT_EQ(log.convention, 1);
    const QString generic = ZHWResourceInfo::Instance()->GetLocalizedGenericMeasurementName(
        position->GetGenericMeasurementType());
    ASSERT_FALSE(generic.isEmpty());
    EXPECT_EQ(position->GetGenericName(), generic);
    EXPECT_EQ(selector->GetText(), generic);
}

// Qt takes a single ampersand in an action's text for a shortcut mark and leaves it out of
// iconText, while a doubled one comes out as one. Finding Push & Pull in iconText thus shows that
// the menu text holds the ampersand doubled and the user sees it once.
TEST_F(DataSelectorTest, TheMeasurementMenuShowsAnAmpersandOnceAndOneChoiceIsOneRequest)
{
    OpenSelector* selector = AddSelector(true);
    ConnectPosition();
    selector->SetUnitsVisible(false);
    position->SetLongName(QStringLiteral("Push & Pull"));
    RequestLog log(*selector);

    QMenu& menu = *selector->GetMainMenu();
    QAction* entry = nullptr;
    // The first opening only looks: the connected measurement is checked, and closing without a
    // choice sends no request.
    MenuOpening first(menu,
                      [&]
                      {
                          for (QAction* action : menu.actions())
                              if (action->iconText().startsWith(QStringLiteral("Push & Pull")))
                                  entry = action;
                      });
    ASSERT_TRUE(SendKey(selector, Qt::Key_Space));
    ASSERT_EQ(first.openings, 1);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isChecked());
    EXPECT_EQ(log.Requests(), 0);

    // The entry is looked up again, so the test does not rely on the menu keeping its actions
    // between openings. The choice falls on the measurement already checked, which is a request
    // all the same.
    MenuOpening second(menu,
                       [&]
                       {
                           for (QAction* action : menu.actions())
                               if (action->iconText().startsWith(QStringLiteral("Push & Pull")))
                                   action->trigger();
                       });
    ASSERT_TRUE(SendKey(selector, Qt::Key_Space));
    EXPECT_EQ(log.measurement, 1);
    EXPECT_EQ(log.Requests(), 1);
    EXPECT_EQ(log.last.GetDataSourceID(), position->GetDataSourceID());
}

// Two recorded runs, one entered set and one calibration set make four data sets; without the
// calibration the menu has 3 entries.
TEST_F(DataSelectorTest, TheRunMenuLeavesOutCalibrationRunsAndChecksOnlyTheShownRun)
{
    RecordRun(5);
    RecordRun(5);
    position->AddSpecialDataSet(ZData::DataParameter::DataGroup::UserEntered, 1, ExperimentUID(),
                                QStringLiteral("Entered"), ZData::IndependentVariableType::Enum(0), true,
                                nullptr, nullptr, 0.0);
    position->AddSpecialDataSet(ZData::DataParameter::DataGroup::CalibrationRun, 1, ExperimentUID(),
                                QStringLiteral("Calibration"), ZData::IndependentVariableType::Enum(0), true,
                                nullptr, nullptr, 0.0);
    ConnectPosition();
    OpenSelector* selector = AddSelector(false);
    // The test does not assume which run the bundle shows but asks for it, and compares text and
    // check mark with the answer.
    ZData::IDataInfo* shown = bundle->GetInputDataInfo(1);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(selector->GetText(), shown->GetName());
    RequestLog log(*selector);

    QMenu& menu = *selector->GetMainMenu();
    QStringList names;
    QStringList checked;
    QAction* other = nullptr;
    MenuOpening opening(menu,
                        [&]
                        {
                            for (QAction* action : menu.actions())
                            {
                                names << action->text();
                                if (action->isChecked())
                                    checked << action->text();
                                else if (other == nullptr)
                                    other = action;
                            }
                            // Triggered after the loop, so that names and check marks are those
                            // from before the choice.
                            if (other != nullptr)
                                other->trigger();
                        });
    ASSERT_TRUE(SendKey(selector, Qt::Key_Space));
    EXPECT_FALSE(names.contains(QStringLiteral("Calibration")));
    EXPECT_TRUE(names.contains(QStringLiteral("Entered")));
    EXPECT_EQ(names.size(), 3);
    EXPECT_EQ(checked, QStringList{shown->GetName()});
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(log.run, 1);
    EXPECT_EQ(log.last.GetDataSourceID(), position->GetDataSourceID());
    // Same source, other data set: the request asks for another run of the measurement, not for
    // another measurement.
    EXPECT_NE(log.last.GetDataSetID(), shown->GetDataSetID());
}

// The same filler runs three times: with the sensor's own unit it adds both choices, with a
// unitless input and with a custom unit it adds nothing.
TEST_F(DataSelectorTest, AnInputWithoutUnitOrWithACustomUnitOffersNoUnits)
{
    OpenSelector* selector = AddSelector(true);
    ConnectPosition();
    selector->mUnitChoices = {ZData::UnitInfo(ZData::UnitType::Centimeters, QStringLiteral("cm")),
                              ZData::UnitInfo(ZData::UnitType::Meters, QStringLiteral("m"))};
    selector->PopulateMenuWithUnits();
    EXPECT_EQ(selector->GetMainMenu()->actions().size(), 2);

    // Emptied between the calls, so that an empty menu afterwards means that this call added
    // nothing.
    selector->GetMainMenu()->clear();
    bundle->SetUnitForInput(1, ZData::UnitType::Unitless);
    ASSERT_EQ(bundle->GetCurrentUnitForInput(1), ZData::UnitType::Unitless);
    selector->PopulateMenuWithUnits();
    EXPECT_TRUE(selector->GetMainMenu()->isEmpty());

    selector->mUnitChoices.clear();
    const ZDataToken entered =
        repo->AddUserEnteredData(QStringLiteral("Paces"), ZData::DataType::Numbers, true);
    ZData::IDataSource* paces = repo->GetDataSource(entered.GetDataSourceID());
    ASSERT_NE(paces, nullptr);
    ASSERT_TRUE(paces->SetCustomUnit(QStringLiteral("paces"), false));
    bundle->ConnectInputToData(1, paces->GetDataToken());
    ASSERT_TRUE(ZData::UnitType::IsCustomUnitType(bundle->GetCurrentUnitForInput(1)));
    selector->PopulateMenuWithUnits();
    EXPECT_TRUE(selector->GetMainMenu()->isEmpty());
}

// A dropped token is a measurement request even on a selector that picks runs. The frame is active
// while the drag is over the selector and no longer after it leaves.
TEST_F(DataSelectorTest, ADroppedTokenIsARequestAndAMediaTokenIsRefusedOnEntering)
{
    OpenSelector* selector = AddSelector(false);
    RequestLog log(*selector);
    QMimeData data;
    position->GetDataToken().SaveToMimeData(data);

    QGraphicsSceneDragDropEvent enter(QEvent::GraphicsSceneDragEnter);
    enter.setMimeData(&data);
    scene.sendEvent(selector, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QGraphicsSceneDragDropEvent move(QEvent::GraphicsSceneDragMove);
    move.setMimeData(&data);
    scene.sendEvent(selector, &move);
    EXPECT_TRUE(selector->FrameDrawn());
    EXPECT_TRUE(selector->FrameActive());
    QGraphicsSceneDragDropEvent leave(QEvent::GraphicsSceneDragLeave);
    scene.sendEvent(selector, &leave);
    EXPECT_FALSE(selector->FrameActive());

    QGraphicsSceneDragDropEvent drop(QEvent::GraphicsSceneDrop);
    drop.setMimeData(&data);
    scene.sendEvent(selector, &drop);
    EXPECT_EQ(log.measurement, 1);
    EXPECT_EQ(log.last.GetDataSourceID(), position->GetDataSourceID());

    // A copy of the accepted token that differs only in its source type, so the refusal can rest
    // on nothing else.
    ZDataToken media = position->GetDataToken();
    media.SetDataSourceType(ZData::DataSourceType::Enum(200));
    QMimeData mediaData;
    media.SaveToMimeData(mediaData);
    QGraphicsSceneDragDropEvent mediaEnter(QEvent::GraphicsSceneDragEnter);
    mediaEnter.setMimeData(&mediaData);
    // Marked accepted beforehand, so that the refusal has to come from the selector.
    mediaEnter.setAccepted(true);
    scene.sendEvent(selector, &mediaEnter);
    EXPECT_FALSE(mediaEnter.isAccepted());

    // Plain text is no token, even when it reads like a measurement's name, so the count stays at
    // 1 from the first drop.
    QMimeData plain;
    plain.setText(QStringLiteral("Position"));
    QGraphicsSceneDragDropEvent plainDrop(QEvent::GraphicsSceneDrop);
    plainDrop.setMimeData(&plain);
    scene.sendEvent(selector, &plainDrop);
    EXPECT_EQ(log.measurement, 1);
}

// The room is measured against the width with the sensor present: an icon 16 wide gives 16 + 6 =
// 22 more, and plugging the sensor back in takes exactly that away again.
TEST_F(DataSelectorTest, AnUnavailableSensorGetsRoomAndTheWarningIconLeftOfTheText)
{
    OpenSelector* selector = AddSelector(true);
    QPixmap red(32, 32);
    red.fill(Qt::red);
    selector->mWarningIcon = QIcon(red);
    ConnectPosition();
    selector->AdjustRoomForIcon();
    const double icon = selector->GetIconSize().width();
    const double widthAvailable = selector->size().width();
    EXPECT_EQ(selector->GetAdjustedSpace(), 0.0);
    EXPECT_FALSE(selector->IconDrawn());

    Unplug();
    ASSERT_FALSE(position->IsMeasurementAvailable());
    EXPECT_EQ(selector->GetAdjustedSpace(), icon + 6);
    EXPECT_DOUBLE_EQ(selector->size().width(), widthAvailable + icon + 6);
    ASSERT_TRUE(selector->IconDrawn());
    // The image is as large as the selector and paint draws in item coordinates, so IconRect can
    // be used as pixel positions below. On the white ground a red pixel can only come from the
    // icon.
    QImage image(selector->size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        QStyleOptionGraphicsItem option;
        selector->paint(&painter, &option, nullptr);
    }
    const QPoint middle = selector->IconRect().center().toPoint();
    EXPECT_EQ(QColor(image.pixel(middle)), QColor(Qt::red));
    // The + 1 lets the icon reach less than one unit into the editor.
    EXPECT_LT(selector->IconRect().right(), selector->GetEditor()->geometry().left() + 1);

    PlugBack();
    ASSERT_TRUE(position->IsMeasurementAvailable());
    EXPECT_EQ(selector->GetAdjustedSpace(), 0.0);
    EXPECT_DOUBLE_EQ(selector->size().width(), widthAvailable);
    EXPECT_FALSE(selector->IconDrawn());
}

// Lying flat, the label opens its menu at its bottom edge. At -90 degrees the item's x axis runs
// up the screen and its y axis to the right, so the item's top edge is the left side on the
// screen, and the menu is expected there.
TEST_F(DataSelectorTest, AVerticalSelectorIsTurnedAndOpensItsMenuAtTheLabelsTopEdge)
{
    RecordRun(5);
    ConnectPosition();
    OpenSelector* selector = AddSelector(false);
    selector->SetLookAndFeel(Qt::Horizontal, false);
    QMenu& menu = *selector->GetMainMenu();
    MenuOpening below(menu);
    ASSERT_TRUE(SendKey(selector, Qt::Key_Space));
    const QRectF bounds = selector->GetBoundingRect();
    EXPECT_EQ(below.position, transformer->GetGlobalPosition(selector, QPointF(0, bounds.bottom())));

    selector->SetLookAndFeel(Qt::Vertical, false);
    EXPECT_EQ(selector->rotation(), -90.0);
    // The first watch is still connected and takes in this opening as well, which is why its
    // position was checked before.
    MenuOpening atTop(menu);
    ASSERT_TRUE(SendKey(selector, Qt::Key_Space));
    EXPECT_EQ(atTop.position, transformer->GetGlobalPosition(selector, QPointF(0, bounds.top())));
}

TEST_F(DataSelectorTest, HoverPicksAPartWithTheHandCursorUnlessPickingIsDisabled)
{
    RecordRun(5);
    ConnectPosition();
    OpenSelector* selector = AddSelector(false);
    selector->resize(selector->sizeHint(Qt::PreferredSize) + QSizeF(20, 0));
    const QPoint inside = view.mapFromScene(selector->mapToScene(selector->GetBoundingRect().center()));
    const QPoint away = view.mapFromScene(QPointF(600, 500));

    // Starting outside makes the next move an entry into the selector.
    QTest::mouseMove(view.viewport(), away);
    QTest::mouseMove(view.viewport(), inside);
    EXPECT_EQ(selector->GetHoveredPart(), int(ZDataSelectorRules::RunPart));
    EXPECT_EQ(selector->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(selector->FrameDrawn());
    QTest::mouseMove(view.viewport(), away);
    EXPECT_EQ(selector->GetHoveredPart(), int(ZDataSelectorRules::NoPart));

    selector->SetDisabledPicking(true);
    // Clears any hand cursor left from the first pass, which would make the check below fail for
    // the wrong reason.
    selector->unsetCursor();
    QTest::mouseMove(view.viewport(), inside);
    EXPECT_EQ(selector->GetHoveredPart(), int(ZDataSelectorRules::NoPart));
    EXPECT_NE(selector->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(selector->FrameDrawn());
}

TEST_F(DataSelectorTest, TheKeyboardOpensTheMenuAndChoosesOrCancelsInIt)
{
    RecordRun(5);
    RecordRun(5);
    ConnectPosition();
    OpenSelector* selector = AddSelector(false);
    QMenu& menu = *selector->GetMainMenu();
    for (int key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Down})
    {
        // Both helpers end with the pass, so each key starts from counts of zero.
        RequestLog log(*selector);
        MenuOpening escape(menu, [&] { QTest::keyClick(&menu, Qt::Key_Escape); });
        EXPECT_TRUE(SendKey(selector, key)) << key;
        EXPECT_EQ(escape.openings, 1) << key;
        EXPECT_EQ(log.Requests(), 0) << key;
        EXPECT_FALSE(selector->IsMenuShowing());
    }

    RequestLog log(*selector);
    MenuOpening choose(menu,
                       [&]
                       {
                           // Sent to the selector, Down opens the menu; sent to the menu, it moves
                           // the highlight, and Return then chooses.
                           QTest::keyClick(&menu, Qt::Key_Down);
                           QTest::keyClick(&menu, Qt::Key_Down);
                           QTest::keyClick(&menu, Qt::Key_Return);
                       });
    ASSERT_TRUE(SendKey(selector, Qt::Key_Down));
    EXPECT_EQ(log.run, 1);
    // A letter key is left unaccepted; had it opened the menu, the watch above would still close
    // it.
    EXPECT_FALSE(SendKey(selector, Qt::Key_A));
}
