/*
 * Checks the progress and about dialogs as real windows, through the properties of their QML panel
 * and its named items. Each test builds its dialog, reads the panel and ends on exec(), whose
 * result tells how the dialog closed. Whatever has to happen during exec() is handed to
 * WhileRunning beforehand.
 */
#include "DialogWindowFixture.h"
#include "KJAboutDialog.h"
#include "KJProgressDialog.h"

#include <QAbstractEventDispatcher>

namespace
{
class KJProgressAndAboutWindowTest : public KJTest::DialogWindowFixture
{
};
} // namespace

TEST_F(KJProgressAndAboutWindowTest, ProgressShowsAtOnceAndFillsWithoutANestedLoop)
{
    KAVRI_REQUIRE_WINDOW();
    KJProgressDialog progress("Saving", "Saving the activity", &engine, &window);
    EXPECT_TRUE(progress.isVisible()) << "shown by its constructor, which has returned";
    EXPECT_FALSE(progress.FindPanel()->property("closeButtonVisible").toBool());
    QQuickItem* bar = Item(progress, "progressBar");
    QQuickItem* fill = Item(progress, "progressFill");
    // Before layout the bar may still lack its width, and the fill widths expected below are
    // worked out from it.
    KavriTest::PumpUntil([&] { return bar->width() > 100; });

    progress.SetProgressValue(50);
    // Two of the bar's pixels are not fillable: a bar 302 wide gives a fill of 150 at value 50 and
    // of 300 at 100.
    EXPECT_NEAR(fill->width(), (bar->width() - 2) / 2, 0.5);
    progress.SetProgressValue(100);
    EXPECT_NEAR(fill->width(), bar->width() - 2, 0.5);
    KavriTest::PumpFor(100);
    Keep(progress, "KJProgressDialog");
    EXPECT_EQ(progress.exec(), 1);
}

TEST_F(KJProgressAndAboutWindowTest, AboutNamesTheProgramAndItsVersionAndEndsByClosing)
{
    KAVRI_REQUIRE_WINDOW();
    const QString oldVersion = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion("2.2.0.2");
    KJAboutDialog about(&engine, &window);
    // Put back straight after construction, so the version text checked below has to be taken in
    // the constructor.
    QCoreApplication::setApplicationVersion(oldVersion);
    QObject* panel = about.FindPanel();
    EXPECT_EQ(panel->property("title").toString(), "About Kinejump");
    EXPECT_EQ(panel->property("versionText").toString(), "Version: 2.2.0.2");
    EXPECT_TRUE(panel->property("copyrightText").toString().contains("2018"));
    WhileRunning(about,
                 [&]
                 {
                     Keep(about, "KJAboutDialog");
                     PressKey(about, Qt::Key_Escape);
                 });
    EXPECT_EQ(about.exec(), -1);
}
