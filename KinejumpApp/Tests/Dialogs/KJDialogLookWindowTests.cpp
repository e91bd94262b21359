// What a class sees of the dialogs: the game dimmed behind them on an X server without compositing, and
// every text whole in every language.
#include "DialogCatalogue.h"
#include "DialogWindowFixture.h"
#include "KJAppearance.h"
#include "KJStyleSheet.h"
#include "KinejumpView.h"
#include "ProgramWindowFixture.h"
#include "ZAppDialogBackdrop.h"
#include "ZLocaleSettings.h"
#include "ZNumberFormatter.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace KJDialogLook
{
// The size SetUp gives the parent window, and also the limit TextProblems holds panels and texts
// to. Both read these constants, so a change here moves the window and its checks together.
constexpr int kWindowWidth = 1024;
constexpr int kWindowHeight = 768;
// What the overlay's black of alpha 0xBE leaves of the colour behind it, in 255ths.
constexpr int kShadeLeft = 255 - 0xBE;

// Ends every animation of the dialog at once (the opening ones start further ones) and lets the window
// lay the panel out.
void OpenAtOnce(ZAppDialog& dialog)
{
    // The dialog is shown with show() and not run with exec(), so no loop of its own starts and
    // the caller gets control back with the dialog still open.
    dialog.DrawBackground();
    dialog.FindPanel()->setProperty("visible", true);
    dialog.show();
    // A grab before the window is exposed takes a path of its own that fails now and then.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog, KavriTest::Scaled(5000)));
    // Completing one animation can start the next, and processEvents lets that one begin before
    // the next round looks for it. The first round that finds nothing running ends the loop; five
    // rounds are the limit, so an animation that repeats for ever cannot hang the test.
    for (int round = 0; round < 5; ++round)
    {
        bool running = false;
        for (QObject* object : dialog.rootObject()->findChildren<QObject*>())
        {
            // The animation classes are private to Qt Quick, so they are recognised by class name;
            // inherits() matches the derived kinds as well. The "complete" call jumps to the final
            // values, where "stop" would leave the panel at a size halfway.
            if (object->inherits("QQuickAbstractAnimation") && object->property("running").toBool())
            {
                running = true;
                QMetaObject::invokeMethod(object, "complete");
            }
        }
        QCoreApplication::processEvents();
        if (!running)
            break;
    }
    // Rendering a frame lays out the rows and columns.
    dialog.grabWindow();
}

// Tells texts by the names of Qt's private classes. Types derived from them in QML match too,
// because inherits() follows the whole chain of base classes.
bool IsText(const QQuickItem* item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput");
}

// Walks the item tree depth first, adding an item before its children. A hidden item ends its
// branch, since its children are not shown either, and a text without characters is left out
// because it has nothing that could be cut.
void CollectTexts(QQuickItem* item, QList<QQuickItem*>& texts)
{
    if (!item->isVisible())
        return;
    if (IsText(item) && !item->property("text").toString().isEmpty())
        texts << item;
    for (QQuickItem* child : item->childItems())
        CollectTexts(child, texts);
}

// A frame that the text is drawn in: what clips, and the controls that draw a label.
bool IsFrame(const QQuickItem* item, const QQuickItem* panel)
{
    // QML gives a type defined in its own file a class name with a generated ending, such as
    // KJPushButton_QMLTYPE_12, so only the beginning can be compared. The underscore in "Button_"
    // keeps out types whose names merely start with that word, such as ButtonRow_QMLTYPE_3.
    const QString type = QString::fromLatin1(item->metaObject()->className());
    return item == panel || item->clip() || type.startsWith(QLatin1String("KJPushButton")) ||
           type.startsWith(QLatin1String("Button_")) || type.startsWith(QLatin1String("ComboBox_"));
}

// Allows one pixel on each side for fractional layout positions: with an outer span of 0 to 100,
// an inner one from -1 to 101 still passes. An area without width or height counts as outside, as
// QRectF::contains refuses empty rectangles.
bool Inside(const QRectF& inner, const QRectF& outer)
{
    return outer.adjusted(-1, -1, 1, 1).contains(inner);
}

// What is wrong with the dialog's texts: cut, elided, outside what shows them, over each other, or a panel
// that does not fit the window. Empty when all is whole.
QStringList TextProblems(ZAppDialog& dialog, bool overlapsMatter)
{
    QStringList problems;
    auto* panel = qobject_cast<QQuickItem*>(dialog.FindPanel());
    const double width = panel->width();
    const double height = panel->height();
    // A panel fails when it is larger than the window, but also when it is over a pixel smaller
    // than the size it asks for, as it would be while still opening. The texts are measured all
    // the same, so one run reports every problem found.
    if (width > kWindowWidth || height > kWindowHeight ||
        width < panel->property("desiredWidth").toDouble() - 1 ||
        height < panel->property("desiredHeight").toDouble() - 1)
        problems << QStringLiteral("panel %1 x %2 does not fit").arg(width).arg(height);

    QList<QQuickItem*> texts;
    CollectTexts(panel, texts);
    QList<QRectF> areas;
    for (QQuickItem* text : texts)
    {
        const QString what = QLatin1Char('"') + text->property("text").toString() + QLatin1Char('"');
        const bool wraps = text->property("wrapMode").toInt() != 0;
        // Without wrapping, implicitWidth is the width of the whole line even when the text is
        // elided: 140 in an item 100 wide is reported. For a wrapping text implicitWidth would be
        // that of the unbroken line, which is wide without being wrong, so the width of the
        // laid-out lines is taken instead.
        const double naturalWidth = text->inherits("QQuickTextInput") || wraps
                                        ? text->property("contentWidth").toDouble()
                                        : text->implicitWidth();
        // A text input has no such property; the invalid value then reads as false, and its width
        // check below has to find the cut.
        if (text->property("truncated").toBool())
            problems << what + QStringLiteral(" is elided or cut after its last line");
        if (naturalWidth > text->width() + 0.5)
            problems << what + QStringLiteral(" is %1 wide in %2").arg(naturalWidth).arg(text->width());
        if (text->property("contentHeight").toDouble() > text->height() + 0.5)
            problems << what + QStringLiteral(" is %1 high in %2")
                                   .arg(text->property("contentHeight").toDouble())
                                   .arg(text->height());
        // Scene coordinates make texts and frames with different parents comparable.
        const QRectF area = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
        if (!Inside(area, QRectF(0, 0, kWindowWidth, kWindowHeight)))
            problems << what + QStringLiteral(" leaves the window");
        // Climbs from the text's parent to the panel and tests each frame on the way, as a text
        // may fit its own button and still be clipped by a container further out. The break comes
        // after the test, so the panel itself is checked too. The text's whole box has to fit, not
        // just its letters.
        for (QQuickItem* frame = text->parentItem(); frame != nullptr; frame = frame->parentItem())
        {
            if (IsFrame(frame, panel) &&
                !Inside(area, frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()))))
                problems << what + QStringLiteral(" is cut by %1 \"%2\"")
                                       .arg(QString::fromLatin1(frame->metaObject()->className()),
                                            frame->objectName());
            if (frame == panel)
                break;
        }
        if (overlapsMatter)
        {
            // Compares with the texts before this one only, so a pair is reported once. areas[i]
            // belongs to texts[i] because each turn of the outer loop appends exactly one area;
            // leaving a turn early would shift the two lists against each other. Boxes that share
            // no more than one pixel in either direction count as neighbours, not as an overlap.
            for (int i = 0; i < areas.size(); ++i)
            {
                const QRectF common = areas[i].intersected(area);
                if (common.width() > 1 && common.height() > 1)
                    problems << what + QStringLiteral(" lies over \"%1\"")
                                           .arg(texts[i]->property("text").toString());
            }
        }
        areas << area;
    }
    return problems;
}

// A language, and whether the high-DPI style sheet is applied.
class KJDialogTextTable : public ::testing::TestWithParam<std::tuple<const char*, bool>>
{
protected:
    static QString Language() { return QString::fromLatin1(std::get<0>(GetParam())); }
    static bool HighDpiSheet() { return std::get<1>(GetParam()); }

    void SetUp() override
    {
        KAVRI_REQUIRE_WINDOW();
        // The order matters: the language has to be in place before the layout direction is read
        // from the locale settings and before the number formats are refreshed.
        strings.SetUp();
        strings.UseLanguage(Language());
        // As the program lays out a language that reads from right to left once it has loaded it.
        QGuiApplication::setLayoutDirection(
            ZLocaleSettings::sLocaleSettingsInstance.GetApplicationUsesRightToLeftLayout() ? Qt::RightToLeft
                                                                                           : Qt::LeftToRight);
        ZNumberFormatter::UpdateCurrentLocaleSettings();
        // Kept before Load runs, so that TearDown can put it back. The style sheet belongs to the
        // whole application and would otherwise carry over into the next test.
        oldSheet = qApp->styleSheet();
        ASSERT_TRUE(KJStyleSheet::Load(HighDpiSheet() ? 2 : 1));
        window.setGeometry(0, 0, kWindowWidth, kWindowHeight);
        window.show();
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp was left early, so the steps below must not
        // count on oldSheet or the language having been set.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        qApp->setStyleSheet(oldSheet);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        strings.TearDown();
    }

    KJTest::LanguageTexts strings;
    QString oldSheet;
    // Registered as the application's appearance: the dialogs scale their fonts for the language.
    KJAppearance appearance;
    // The dialogs are built with this engine and this window as their parent. A test holds them in
    // local pointers, so they are gone before these members are destroyed; do not keep a dialog in
    // a member declared above these.
    QQmlEngine engine;
    QWidget window;
};
} // namespace KJDialogLook

using namespace KJDialogLook;

TEST_P(KJDialogTextTable, EveryDialogShowsItsLongestTextsWholeInsideTheWindow)
{
    const QString language = Language();
    // Pictures are kept in just two of the language and sheet combinations; the checks run in all
    // of them.
    const bool keep = !HighDpiSheet() && (language == "enu" || language == "dex");
    for (const KJTest::CataloguedDialog& entry : KJTest::DialogCatalogue())
    {
        SCOPED_TRACE(entry.name);
        std::unique_ptr<ZAppDialog> dialog = entry.build(&engine, &window);
        // Ends the test at the first dialog that fails to load, since there would be no panel to
        // measure. The text checks below use EXPECT, so one bad dialog does not hide the ones
        // after it.
        ASSERT_TRUE(dialog->IsInitialized());
        OpenAtOnce(*dialog);
        // Only valid after OpenAtOnce: until the animations have ended and a frame has been
        // rendered, the items do not have their final sizes.
        const QStringList problems = TextProblems(*dialog, true);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
        if (keep)
            KavriTest::KeepScreenshot(dialog->grabWindow(),
                                      QStringLiteral("Text_%1_%2").arg(language, entry.name));
        // Some entries name a part that is hidden at first. CollectTexts skipped its texts above,
        // so they are measured in a second pass, after another frame has laid them out. That pass
        // leaves out the overlap check, so the revealed part may cover what lies beneath it.
        if (entry.reveal != nullptr)
        {
            KJTest::Reveal(*dialog, entry.reveal);
            dialog->grabWindow();
            const QStringList revealed = TextProblems(*dialog, false);
            EXPECT_TRUE(revealed.isEmpty()) << "with " << entry.reveal << " shown:\n"
                                            << revealed.join(QLatin1Char('\n')).toStdString();
            if (keep)
                KavriTest::KeepScreenshot(
                    dialog->grabWindow(),
                    QStringLiteral("Text_%1_%2_%3").arg(language, entry.name, entry.reveal));
        }
    }
}

// 28 languages with both style sheets give 56 runs. The suffix keeps the names of the two runs of
// a language apart, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Languages, KJDialogTextTable,
    ::testing::Combine(::testing::Values("enu", "arx", "ces", "chx", "chz", "dan", "dex", "esl", "esm", "esx",
                                         "fin", "frc", "frf", "ita", "jpn", "kkz", "kor", "nlx", "nor", "pol",
                                         "ptb", "ptp", "rux", "skx", "sve", "tha", "trx", "vix"),
                       ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<const char*, bool>>& info)
    { return std::string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "_HighDpiSheet" : ""); });

namespace KJDialogLook
{
// The scripts whose lines are taller or run the other way than Latin ones, beside English.
class KJDialogLayoutTable : public KJDialogTextTable
{
protected:
    // The item's box in scene coordinates, so that items from different parents can be compared.
    static QRectF SceneRect(const QQuickItem* item)
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }
    // Looks the dialog up by its catalogue name and hands it over already open and laid out. An
    // unknown name records a failure and gives null, which the caller has to check before using
    // it.
    static std::unique_ptr<ZAppDialog> Open(const char* name, QQmlEngine& engine, QWidget& parent)
    {
        for (const KJTest::CataloguedDialog& entry : KJTest::DialogCatalogue())
        {
            if (qstrcmp(entry.name, name) == 0)
            {
                std::unique_ptr<ZAppDialog> dialog = entry.build(&engine, &parent);
                OpenAtOnce(*dialog);
                return dialog;
            }
        }
        ADD_FAILURE() << "no dialog " << name;
        return nullptr;
    }
    // Whether `first` lies before `second` where the lines of the language begin.
    static bool Leads(const QQuickItem* first, const QQuickItem* second)
    {
        // Compares centres, so items of different widths are judged fairly. With centres at x 200
        // and 600 the item at 200 leads in a left-to-right language, and the one at 600 in a
        // right-to-left one.
        const bool before = SceneRect(first).center().x() < SceneRect(second).center().x();
        return QGuiApplication::layoutDirection() == Qt::RightToLeft ? !before : before;
    }
};
} // namespace KJDialogLook

TEST_P(KJDialogLayoutTable, TheButtonsOfARowShareOneHeightClearOfThePanelsEdge)
{
    // The panel's border and a little room inside it.
    constexpr double kClearance = 4;
    // Counts the dialogs that have such a row. Those without one are skipped, so if the row's
    // object name changed the loop would check nothing; the count at the end turns that into a
    // failure.
    int rows = 0;
    for (const KJTest::CataloguedDialog& entry : KJTest::DialogCatalogue())
    {
        SCOPED_TRACE(entry.name);
        std::unique_ptr<ZAppDialog> dialog = entry.build(&engine, &window);
        OpenAtOnce(*dialog);
        QQuickItem* row = KJTest::FindVisualItem(*dialog, QStringLiteral("buttonRow"));
        if (row == nullptr)
            continue;
        ++rows;
        const QRectF panel = SceneRect(qobject_cast<QQuickItem*>(dialog->FindPanel()));
        // Heights are collected as text, which rounds to six significant digits and so hides tiny
        // floating-point differences. After removeDuplicates one entry must remain: 32, 32 and 34
        // leave two and fail, and a row without a visible button leaves none and fails as well.
        QStringList heights;
        for (QQuickItem* button : row->childItems())
        {
            if (!button->isVisible())
                continue;
            heights << QString::number(button->height());
            const QRectF area = SceneRect(button);
            // With the panel's bottom at 500, a button may reach down to 496.
            EXPECT_LE(area.bottom(), panel.bottom() - kClearance)
                << button->objectName().toStdString() << " touches the panel's edge";
        }
        heights.removeDuplicates();
        EXPECT_EQ(heights.size(), 1) << "heights " << heights.join(QLatin1Char(' ')).toStdString();
        if (Language() != QLatin1String("enu"))
            KavriTest::KeepScreenshot(dialog->grabWindow(),
                                      QStringLiteral("Buttons_%1_%2").arg(Language(), entry.name));
    }
    // At least six dialogs must have had a button row.
    EXPECT_GT(rows, 5);
}

TEST_P(KJDialogLayoutTable, TheSaveQuestionAndTheHighScoresReadInTheLanguagesDirection)
{
    // One expectation about two items, found by their object names: the first leads the second in
    // reading direction, or they stand in one column. The reason is printed when it fails.
    struct Order
    {
        const char* first;
        const char* second;
        const char* why;
        // The two share a column instead.
        bool above = false;
    };
    const std::vector<std::pair<const char*, std::vector<Order>>> dialogs{
        {"SaveQuestion",
         {{"warningIcon", "messageLabel", "the warning sign stands where the lines begin"},
          {"cancelButton", "saveButton", "Save ends the row"}}},
        {"HighScores",
         {{"nameColumnLabel", "scoreColumnLabel", "the names come first"},
          {"nameCell", "scoreCell", "the names come first"},
          {"nameColumnLabel", "nameCell", "the names stand under their heading", true}}}};
    for (const auto& [name, orders] : dialogs)
    {
        SCOPED_TRACE(name);
        std::unique_ptr<ZAppDialog> dialog = Open(name, engine, window);
        ASSERT_NE(dialog, nullptr);
        for (const Order& order : orders)
        {
            QQuickItem* first = KJTest::FindVisualItem(*dialog, QString::fromLatin1(order.first));
            QQuickItem* second = KJTest::FindVisualItem(*dialog, QString::fromLatin1(order.second));
            // A missing item ends the test here, because the comparisons below use both pointers.
            // The message names the pair, as either name could be the one not found.
            ASSERT_TRUE(first != nullptr && second != nullptr) << order.first << ", " << order.second;
            // Items in a column are compared by their horizontal centres, which must agree within
            // a pixel whatever the reading direction.
            if (order.above)
                EXPECT_NEAR(SceneRect(first).center().x(), SceneRect(second).center().x(), 1) << order.why;
            else
                EXPECT_TRUE(Leads(first, second)) << order.why;
        }
        KavriTest::KeepScreenshot(dialog->grabWindow(),
                                  QStringLiteral("Direction_%1_%2").arg(Language(), name));
    }
}

// Only the ordinary sheet is used, so the language alone names a run. Adding true to the values
// would produce duplicate names, which GoogleTest rejects.
INSTANTIATE_TEST_SUITE_P(Scripts, KJDialogLayoutTable,
                         ::testing::Combine(::testing::Values("enu", "arx", "chx", "chz", "jpn", "kor",
                                                              "tha"),
                                            ::testing::Values(false)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, bool>>& info)
                         { return std::string(std::get<0>(info.param)); });

namespace KJDialogLook
{
// Black laid over a colour leaves each channel its share of 65/255: white becomes 65, and a
// channel of 100 becomes 25, the fraction being dropped.
QColor Dimmed(const QColor& colour)
{
    return QColor(colour.red() * kShadeLeft / 255, colour.green() * kShadeLeft / 255,
                  colour.blue() * kShadeLeft / 255);
}

// Each channel may differ by the tolerance on its own; the differences are not added up.
bool Near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The program's window in a language, and every dialog opened over it in turn.
class KJDialogsOverTheGame : public KJTest::ProgramWindowFixture,
                             public ::testing::WithParamInterface<const char*>
{
protected:
    // Compares what the screen shows outside the panel with the window's own picture dimmed by the
    // overlay, on a grid of points; counts the points on the game's graph and boxes among them.
    static void ExpectTheGameDimmedAround(MainWindow& window, ZAppDialog& dialog, const QString& name)
    {
        // Gives the dialog and the X server time to bring the picture onto the screen before it is
        // read.
        KavriTest::PumpFor(100);
        const QRect area = window.geometry();
        // Window id 0 grabs from the screen itself, so this picture includes the dialog lying over
        // the game. window.grab() below has the widget paint itself instead, which leaves the
        // dialog out, as that is a window of its own. Both are converted to one format so that
        // their pixels can be compared.
        const QImage screen = window.screen()
                                  ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                  .toImage()
                                  .convertToFormat(QImage::Format_RGB32);
        const QImage game = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        KavriTest::KeepScreenshot(
            screen, QStringLiteral("OverGame_%1_%2").arg(QString::fromLatin1(GetParam()), name));
        auto* panel = qobject_cast<QQuickItem*>(dialog.FindPanel());
        // The program's own close icon, not the stand-in cross.
        EXPECT_EQ(panel->property("closeButtonIcon").toUrl(),
                  QUrl(QStringLiteral("qrc:/Resources/Images/AppDialogClose.ico")));
        if (QQuickItem* close = KJTest::FindVisualItem(dialog, QStringLiteral("zAppDialogCloseButton")))
            for (QQuickItem* part : close->childItems())
                if (part->inherits("QQuickImage"))
                {
                    // 1 is the Ready status of a QML Image; an image still loading or failed has
                    // another value.
                    EXPECT_EQ(part->property("status").toInt(), 1) << "the close icon loads";
                }
        // The margin of 4 pixels keeps the points at the panel's edge out of the comparison. The
        // rectangle is in the dialog's scene while the points are in the window's coordinates, so
        // this relies on the dialog covering the window from its top left corner.
        const QRectF panelArea =
            panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height())).adjusted(-4, -4, 4, 4);
        const QRect view(window.GetGameView()->mapTo(&window, QPoint()), window.GetGameView()->size());
        // The loop reads both images at the same coordinates, so they must have one size. A
        // failure leaves only this helper; the calling test goes on.
        ASSERT_EQ(screen.size(), game.size());
        int checked = 0;
        int inkInView = 0;
        QStringList wrong;
        // Samples every eighth pixel both ways, at 2, 10, 18 and so on; a window of 1024 by 768
        // would give 128 by 96 points, less those under the panel.
        for (int y = 2; y < game.height(); y += 8)
        {
            for (int x = 2; x < game.width(); x += 8)
            {
                if (panelArea.contains(x, y))
                    continue;
                const QColor behind = game.pixelColor(x, y);
                const QColor shown = screen.pixelColor(x, y);
                ++checked;
                // Anything not white inside the game view counts as drawn. Without such points the
                // comparison could pass on an empty background.
                if (view.contains(x, y) && behind != QColor(Qt::white))
                    ++inkInView;
                // Keeps the first five mismatches only, enough to show where and how the colours
                // differ without flooding the output. The loop still runs to its end so that the
                // counts are complete.
                if (!Near(shown, Dimmed(behind), 4) && wrong.size() < 5)
                    wrong << QStringLiteral("(%1, %2): %3 over %4")
                                 .arg(x)
                                 .arg(y)
                                 .arg(shown.name(), behind.name());
            }
        }
        // An idle game repaints nothing, so its picture is not taken again.
        const qint64 picture = dialog.GetBackdrop()->GetImage().cacheKey();
        // A QImage gets another cacheKey when it is replaced or changed, so an equal key after the
        // wait shows that the backdrop kept the same picture.
        KavriTest::PumpFor(300);
        EXPECT_EQ(dialog.GetBackdrop()->GetImage().cacheKey(), picture);
        // Lower limits on the points compared, so that a panel covering nearly everything cannot
        // make the test pass unseen.
        EXPECT_GT(checked, 100);
        EXPECT_GT(inkInView, 10) << "the graph and boxes lie outside the checked points";
        EXPECT_TRUE(wrong.isEmpty()) << "the game is not shown dimmed around the panel: "
                                     << wrong.join(QStringLiteral("; ")).toStdString();
    }
};
} // namespace KJDialogLook

TEST_P(KJDialogsOverTheGame, TheGameShowsDimmedAroundEveryDialog)
{
    KAVRI_REQUIRE_WINDOW();
    RunProgram({QStringLiteral("lang-") + QString::fromLatin1(GetParam())},
               [&](MainWindow& window)
               {
                   // Lets the program's window settle and paint before the first dialog opens over
                   // it.
                   KavriTest::PumpFor(200);
                   for (const KJTest::CataloguedDialog& entry : KJTest::DialogCatalogue())
                   {
                       SCOPED_TRACE(entry.name);
                       const QString name = QString::fromLatin1(entry.name);
                       std::unique_ptr<ZAppDialog> dialog = entry.build(window.GetEngine(), &window);
                       if (qobject_cast<KJProgressDialog*>(dialog.get()) != nullptr)
                       {
                           // It shows itself and runs no loop of its own.
                           EXPECT_TRUE(KJTest::DialogDriver::WaitUntilOpen(*dialog));
                           ExpectTheGameDimmedAround(window, *dialog, name);
                           continue;
                       }
                       bool checked = false;
                       // Has to be arranged before exec(), which blocks until the dialog closes.
                       // The comparison therefore runs inside the dialog's own loop, and
                       // ForceClose ends that loop so that the next dialog can follow.
                       KJTest::DialogDriver::WhileRunning(*dialog,
                                                          [&]
                                                          {
                                                              ExpectTheGameDimmedAround(window, *dialog,
                                                                                        name);
                                                              // Says that the callback ran, not that the colours
                                                              // matched. A failed ASSERT in the helper returns
                                                              // from the helper alone, so the dialog is still
                                                              // closed and exec() still returns.
                                                              checked = true;
                                                              emit dialog->ForceClose(-1);
                                                          });
                       dialog->exec();
                       EXPECT_TRUE(checked);
                   }
               });
}

// The value serves three times: as the program's language argument, in the screenshot names and as
// the name of the run.
INSTANTIATE_TEST_SUITE_P(Languages, KJDialogsOverTheGame, ::testing::Values("enu", "dex"),
                         [](const ::testing::TestParamInfo<const char*>& info)
                         { return std::string(info.param); });
