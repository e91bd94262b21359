// The toolbar keeps its buttons in their places whatever the player's name and the measurement, in every
// language, and no button covers another or cuts its text.
#include "KJController.h"
#include "KJStyleSheet.h"
#include "KJToolBarLayout.h"
#include "LanguageFixture.h"
#include "MainWindow.h"
#include "SourcePath.h"
#include "WindowTest.h"
#include "ZHWResourceInfo.h"
#include "ZModuleInstance.h"
#include "ZToolButton.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QVector>
#include <cmath>
#include <gtest/gtest.h>

namespace
{
// One row of the table below: the toolbar's width and the measurement text's wish go in, and the
// widths of the two text buttons are expected back.
struct LayoutCase
{
    const char* name;
    int width;
    int measurementWanted;
    int player;
    int measurement;
};

// A toolbar of the window's narrowest: 1024 less its border and margins, ten items of 48 besides the
// two text buttons, 15 between two; 367 are left for those two.
TEST(KJToolBarLayoutTest, ThePlayerGivesUpRoomBeforeTheMeasurementCutsItsWord)
{
    // Ten items take 480 and the eleven gaps between twelve items take 165, so 1012 - 480 - 165 =
    // 367. A wish of 200 leaves 367 - 200 = 167 for the player. A wish of 300 would leave 67, so
    // the player stops at 120 and the measurement gets 247. At width 600 the remainder is negative
    // and both minimums stand, although they no longer fit.
    const LayoutCase cases[] = {
        {"both as wanted", 1012, 120, 190, 120},
        {"a short word takes the minimum", 1012, 60, 190, 100},
        {"the player gives room to a long word", 1012, 200, 167, 200},
        {"the player at its minimum and the word cut", 1012, 300, 120, 247},
        {"no room at all leaves both at their minimums", 600, 150, 120, 100},
    };
    for (const LayoutCase& row : cases)
    {
        KJToolBarLayout::Room room;
        room.width = row.width;
        room.spacing = 15;
        room.fixedWidths = QVector<int>(10, 48).toList();
        room.playerMinimum = 120;
        room.playerMaximum = 190;
        room.measurementMinimum = 100;
        room.measurementWanted = row.measurementWanted;
        const KJToolBarLayout::Widths widths = KJToolBarLayout::Compute(room);
        EXPECT_EQ(widths.player, row.player) << row.name;
        EXPECT_EQ(widths.measurement, row.measurement) << row.name;
    }
}

// The columns of near-white ink in `area`, first and last; (-1, -1) when there is none.
QPair<int, int> InkColumns(const QImage& image, const QRect& area)
{
    // -1 marks "nothing found yet", which works because the columns of an image start at 0.
    int first = -1;
    int last = -1;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
        {
            const QColor c = image.pixelColor(x, y);
            // The smallest channel decides, so a pixel counts only when red, green and blue all
            // exceed 200. The blue that FreeInkWidth paints behind its text has red 0 and never
            // counts.
            if (std::min({c.red(), c.green(), c.blue()}) > 200)
            {
                first = first < 0 ? x : first;
                last = x;
                // One bright pixel settles a column. Columns run left to right, so `first` is set
                // once and `last` moves on to the latest column with ink.
                break;
            }
        }
    return {first, last};
}

// How wide the text's ink is when nothing can cut it, drawn as the button draws it.
int FreeInkWidth(const QString& text, const QWidget& button)
{
    const QFontMetrics metrics(button.font(), &button);
    // The spare 40 and 20 pixels leave room on each side of the centred text, so glyphs that reach
    // beyond their advance width are still drawn whole.
    QImage image(metrics.horizontalAdvance(text) + 40, metrics.height() + 20, QImage::Format_RGB32);
    // The image's font sizes in points as on the button's screen.
    constexpr double kInchesPerMeter = 1 / 0.0254;
    // Images store dots per metre: 96 dots per inch become 96 / 0.0254, rounded to 3780. With
    // another density the same point size would give glyphs of another width, and the comparison
    // with the grabbed button would fail.
    image.setDotsPerMeterX(int(std::lround(button.logicalDpiX() * kInchesPerMeter)));
    image.setDotsPerMeterY(int(std::lround(button.logicalDpiY() * kInchesPerMeter)));
    image.fill(QColor(0x00, 0x66, 0xb0));
    QPainter painter(&image);
    painter.setFont(button.font());
    painter.setPen(Qt::white);
    painter.setLayoutDirection(button.layoutDirection());
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    painter.end();
    const QPair<int, int> ink = InkColumns(image, image.rect());
    // Both columns belong to the ink, hence the + 1: columns 20 to 59 make 40. Text without ink
    // gives 0.
    return ink.first < 0 ? 0 : ink.second - ink.first + 1;
}

// Each item's left edge and width, in the toolbar's order.
std::string Describe(const QList<QRect>& places)
{
    QStringList items;
    for (const QRect& place : places)
        items << QStringLiteral("%1+%2").arg(place.x()).arg(place.width());
    return items.join(QLatin1Char(' ')).toStdString();
}

// The test body runs once for each language code. The style sheet, the layout direction and the
// resource path are shared by the whole process, so TearDown has to put back what SetUp changes.
class MainWindowToolBarTest : public KJTest::LanguageFixture,
                              public ::testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        LanguageFixture::SetUp();
        mOldCommonResources = ZModuleInstance::GetCommonResourcePath();
        ZModuleInstance::SetCommonResourcePath(KavriTest::CommonResourcePath());
        UseLanguage(QString::fromLatin1(GetParam()));
        // Initialize follows UseLanguage because the test reads localized measurement names from
        // this shared instance. TearDown calls it again once the language fixture is torn down.
        ZHWResourceInfo::Instance()->Initialize();
        QApplication::setLayoutDirection(Locale().GetApplicationUsesRightToLeftLayout() ? Qt::RightToLeft
                                                                                        : Qt::LeftToRight);
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(KJStyleSheet::Load());
    }
    void TearDown() override
    {
        qApp->setStyleSheet(QString());
        QApplication::setLayoutDirection(Qt::LeftToRight);
        LanguageFixture::TearDown();
        ZHWResourceInfo::Instance()->Initialize();
        ZModuleInstance::SetCommonResourcePath(mOldCommonResources);
    }

private:
    QString mOldCommonResources;
};
} // namespace

TEST_P(MainWindowToolBarTest,
       EveryButtonKeepsItsPlaceWhateverTheNameAndMeasurementAndNoneCoversAnotherOrCutsItsText)
{
    MainWindow window(QString(), nullptr);
    // Takes the place of the sensor warning and answers at once, so no dialog can interrupt the
    // measuring. It is set before the window is first shown.
    window.SetSensorWarningRunner([](const ExperimentUID&, bool, const QString&, const QString&)
                                  { return -1; });
    window.show();
    QFrame* toolBar = window.GetToolBar();
    QLayout* row = toolBar->layout();
    QList<QWidget*> items;
    // Spacers and nested layouts have no widget and are left out, so the item numbers in the
    // failure messages count widgets only.
    for (int i = 0; i < row->count(); ++i)
        if (QWidget* item = row->itemAt(i)->widget())
            items << item;
    auto* player = toolBar->findChild<ZToolButton*>(QStringLiteral("NameSelector"));
    auto* measurement = toolBar->findChild<ZToolButton*>(QStringLiteral("MeasurementSelector"));
    ASSERT_TRUE(player != nullptr && measurement != nullptr);

    const QStringList words{ZHWResourceInfo::Instance()->GetLocalizedGenericMeasurementName("Position"),
                            ZHWResourceInfo::Instance()->GetLocalizedGenericMeasurementName("Velocity")};
    // The widest Latin letter, and a name as people have them.
    const QStringList fullNames{QString(32, QLatin1Char('W')),
                                QStringLiteral("Maximilian Alexander Worthington")};
    QList<QRect> places;
    for (const QString& word : words)
        for (const QString& fullName : fullNames)
            for (int length = 1; length <= 32; ++length)
            {
                const QString name = fullName.left(length);
                const std::string where = word.toStdString() + ", " + name.toStdString();
                // The texts are changed through the controller, not on the buttons, so the path
                // from the action to the button is tested too.
                window.GetController()->GetAction(KJController::MeasurementAction)->setText(word);
                window.GetController()->SetUserActionText(name);
                // A changed text only schedules a new layout for the event loop, which does not
                // run here. Without activate() the positions read next could be those of the
                // previous name.
                row->activate();

                QList<QRect> now;
                for (QWidget* item : items)
                    now << QRect(item->mapTo(&window, QPoint(0, 0)), item->size());
                // The first combination, the first word with the name "W", sets the places that
                // each later one must match. A mismatch ends the test, since the rest would mostly
                // repeat it.
                if (places.isEmpty())
                    places = now;
                ASSERT_EQ(Describe(now), Describe(places)) << where;

                for (int i = 0; i < now.size(); ++i)
                {
                    // contentsRect() is in the toolbar's own coordinates, so its corner is mapped
                    // to the window, where the items' rectangles were taken.
                    EXPECT_TRUE(QRect(toolBar->mapTo(&window, toolBar->contentsRect().topLeft()),
                                      toolBar->contentsRect().size())
                                    .contains(now[i]))
                        << where << ": item " << i << " leaves the toolbar";
                    // Starting at i + 1 checks each pair once. Rectangles that merely touch share
                    // no pixel and do not intersect.
                    for (int j = i + 1; j < now.size(); ++j)
                        EXPECT_FALSE(now[i].intersects(now[j])) << where << ": items " << i << " and " << j;
                }

                for (ZToolButton* button : {player, measurement})
                {
                    const QString shown = button->GetShownText();
                    // A shortened text is allowed, but it must say so with an ellipsis, and the
                    // tooltip must still give the full text.
                    if (shown != button->text())
                    {
                        EXPECT_TRUE(shown.contains(QChar(0x2026))) << where;
                        EXPECT_TRUE(button->GetShownToolTip().contains(button->text())) << where;
                    }
                    // The text's ink inside the button's frame is as wide as when nothing can cut it.
                    const QImage picture =
                        window.grab(QRect(button->mapTo(&window, QPoint(0, 0)), button->size())).toImage();
                    // The 4 pixels taken off each side keep a light frame from counting as ink. A
                    // button 120 wide leaves columns 4 to 115.
                    const QRect inside = picture.rect().adjusted(4, 4, -4, -4);
                    const QPair<int, int> ink = InkColumns(picture, inside);
                    ASSERT_GE(ink.first, 0) << where << ": no text";
                    // Ink in the outermost column would mean that the text runs up to the edge, so
                    // in the 120 example it has to stay within columns 5 to 114.
                    EXPECT_GT(ink.first, inside.left()) << where;
                    EXPECT_LT(ink.second, inside.right()) << where;
                    // The measure is the shown text, not the full one, so an ellipsis passes while
                    // clipped glyphs fail. Two pixels are allowed for differences in glyph
                    // placement.
                    EXPECT_NEAR(ink.second - ink.first + 1, FreeInkWidth(shown, *button), 2)
                        << where << ": \"" << shown.toStdString() << "\" is cut";
                }
            }
    // Taken after the loops, so the picture shows the last combination: the second word with the
    // full 32-character name.
    KavriTest::KeepScreenshot(window.grab(QRect(QPoint(0, 0), toolBar->size())).toImage(),
                              QStringLiteral("KinejumpToolBar_%1").arg(QString::fromLatin1(GetParam())));
    for (QWidget* item : items)
    {
        // The cast gives null for widgets that are not tool buttons. Icon-only buttons have no
        // text for the ink check, so their width is compared with the icon's instead.
        auto* button = qobject_cast<QToolButton*>(item);
        if (button != nullptr && button->toolButtonStyle() == Qt::ToolButtonIconOnly)
        {
            EXPECT_GE(button->width(), button->iconSize().width()) << button->toolTip().toStdString();
        }
    }
}

// The code itself becomes the test's suffix, as in "/enu", so each must be unique and made of
// characters allowed in a test name. A new language is tested only once its code is added here.
INSTANTIATE_TEST_SUITE_P(Languages, MainWindowToolBarTest,
                         ::testing::Values("enu", "arx", "ces", "chx", "chz", "dan", "dex", "esl", "esm",
                                           "esx", "fin", "frc", "frf", "ita", "jpn", "kkz", "kor", "nlx",
                                           "nor", "pol", "ptb", "ptp", "rux", "skx", "sve", "tha", "trx",
                                           "vix"),
                         [](const ::testing::TestParamInfo<const char*>& info)
                         { return std::string(info.param); });
