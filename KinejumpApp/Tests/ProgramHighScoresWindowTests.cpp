// The high-score dialog of a program started anew shows the scores that the settings hold.
#include "Dialogs/DialogWindowFixture.h"
#include "KJController.h"
#include "KJHighScoreTable.h"
#include "KJHighScores.h"
#include "ProgramWindowFixture.h"

#include <QUuid>

namespace
{
// The program started anew over the scores an earlier run left in the settings.
class KJHighScoresAfterRestartWindowTest : public KJTest::ProgramWindowFixture
{
protected:
    // Asks by class name because Qt keeps the QQuickText class in its private headers. Derived
    // types match as well.
    static bool IsTextItem(const QQuickItem* item) { return item->inherits("QQuickText"); }
};
} // namespace

// The program runs twice: the first run only tells which measurement and target the current
// profile uses, the second opens the dialog over scores entered in between.
TEST_F(KJHighScoresAfterRestartWindowTest, TwoStoredScoresShowAsTwoRowsWithNamesAndScores)
{
    KAVRI_REQUIRE_WINDOW();
    ExperimentUID measurement;
    ExperimentUID target;
    RunProgram({QStringLiteral("lang-enu")},
               [&](MainWindow& window)
               {
                   measurement = window.GetController()->GetCurrentProfile().DependentAxisId;
                   target = window.GetController()->GetCurrentProfile().UedId;
               });
    KJHighScoreTable table(measurement, target);
    // Clears what earlier runs may have left for this measurement and target, so exactly two
    // scores remain. They are entered lowest first, so the expected order, Bob before Ann, cannot
    // come from the order of entry.
    table.Reset();
    table.Enter(62.5, "Ann", ExperimentUID(QUuid::createUuid()));
    table.Enter(87.25, "Bob", ExperimentUID(QUuid::createUuid()));

    // Filled inside the dialog callback and checked after the run. If the dialog never shows, both
    // stay empty and the expectations fail.
    QStringList rowTexts;
    QList<bool> rowsShown;
    RunProgram(
        {QStringLiteral("lang-enu")},
        [&](MainWindow& window)
        {
            // The callback has to be registered before ShowHighScores() opens the dialog.
            KJTest::DialogDriver::WhenShown(
                KJHighScores::kSource,
                [&](ZAppDialog& dialog)
                {
                    const QImage picture = dialog.grabWindow();
                    QQuickItem* list = KJTest::DialogDriver::Item(dialog, "scoreList");
                    ASSERT_NE(list, nullptr);
                    const QRectF listArea = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
                    // Looks for one row more than was stored, so an unexpected third row would end
                    // up in the lists and fail the comparison.
                    for (int i = 0; i < 3; ++i)
                    {
                        QQuickItem* row =
                            KJTest::DialogDriver::VisualItem(dialog, QStringLiteral("scoreRow%1").arg(i));
                        if (row == nullptr)
                            break;
                        const QRectF area = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
                        // Shown: inside the list, with the row's colour and its texts' ink.
                        bool shown = row->isVisible() && area.height() > 5 && listArea.contains(area);
                        int background = 0;
                        int ink = 0;
                        // Samples every second pixel along the row's middle line, 2 pixels in from
                        // the ends; a row from 0 to 400 gives 198 samples. The row colour's
                        // lightness is about 225, far above 160, so it is not taken for ink.
                        for (int x = int(area.left()) + 2; x < int(area.right()) - 2; x += 2)
                        {
                            const QColor colour = picture.pixelColor(x, int(area.center().y()));
                            background += colour == QColor(QStringLiteral("#FFE7C4")) ? 1 : 0;
                            ink += colour.lightness() < 160 ? 1 : 0;
                        }
                        // More than 50 samples of the exact row colour mean over 100 pixels of
                        // visible row, and more than 3 dark ones show that text was really
                        // painted.
                        shown = shown && background > 50 && ink > 3;
                        rowsShown << shown;
                        QStringList texts;
                        // The search goes through all levels below the row, so each text item in
                        // it becomes part of the string: "Bob" and "87.25" give "Bob 87.25".
                        for (QQuickItem* text : row->findChildren<QQuickItem*>())
                            if (IsTextItem(text))
                                texts << text->property("text").toString();
                        rowTexts << texts.join(QLatin1Char(' '));
                    }
                    KavriTest::KeepScreenshot(picture, QStringLiteral("HighScoresAfterRestart"));
                    // Sent last, since the picture and the items must be read while the dialog is
                    // still open.
                    KJTest::DialogDriver::PressKey(dialog, Qt::Key_Escape);
                });
            window.ShowHighScores();
        });
    // Removes the test's scores so that later tests do not find them.
    table.Reset();
    // 62.5 is expected as "62.50": scores show two decimals.
    EXPECT_EQ(rowTexts, QStringList({"Bob 87.25", "Ann 62.50"}));
    EXPECT_EQ(rowsShown, QList<bool>({true, true}));
}
