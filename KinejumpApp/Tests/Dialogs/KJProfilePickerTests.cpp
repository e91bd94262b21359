/*
 * Checks the profile picker, first its data object and then the window with its ten picture
 * buttons. Buttons and test profiles are numbered from 1, while the data object and the result of
 * exec() count from 0, so button 3 gives 2 and selects the third profile. The window tests start
 * from a current profile, pick by click or key, and then compare both the result and the selected
 * id, because the two can differ.
 */
#include "DialogWindowFixture.h"
#include "KJProfilePicker.h"
#include "KJProfilePickerData.h"
#include "ProfilePickerButtons.h"

#include <QImage>
#include <QQmlContext>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QUrl>

namespace
{
// Pads n with zeros to twelve decimal digits, so ProfileId(5) ends in 000000000005 and the same
// number gives the same id each time.
ExperimentUID ProfileId(int n)
{
    return ExperimentUID(QStringLiteral("{7a000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0')));
}

// Profile i stands at index i - 1. Without a folder the icons are mere resource addresses, enough
// for checking texts; with a folder they point to the picture files written by SetUp.
QList<KJProfilePickerData::Entry> Entries(int count, const QString& folder = QString())
{
    QList<KJProfilePickerData::Entry> entries;
    for (int i = 1; i <= count; ++i)
        entries.append(
            {ProfileId(i), folder.isEmpty()
                               ? QStringLiteral("qrc:/P%1.png").arg(i)
                               : QUrl::fromLocalFile(folder + QStringLiteral("/P%1.png").arg(i)).toString()});
    return entries;
}

class KJProfilePickerWindowTest : public KJTest::DialogWindowFixture
{
protected:
    void SetUp() override
    {
        DialogWindowFixture::SetUp();
        ASSERT_TRUE(pictures.isValid());
        for (int i = 1; i <= 10; ++i)
        {
            QImage image(128, 128, QImage::Format_RGB32);
            // The red part runs from 20 to 200 in steps of 20, so the ten pictures can be told
            // apart on a kept screenshot and no colour value passes 255.
            image.fill(QColor(20 * i, 0, 0));
            ASSERT_TRUE(image.save(pictures.filePath(QStringLiteral("P%1.png").arg(i))));
        }
    }
    static QQuickItem* Button(ZAppDialog& dialog, int number) { return KJTest::PickerButton(dialog, number); }
    static void ClickButton(ZAppDialog& dialog, int number) { KJTest::ClickPickerButton(dialog, number); }
    static QStringList Checked(ZAppDialog& dialog) { return KJTest::CheckedPickerButtons(dialog); }
    QTemporaryDir pictures;
};
} // namespace

TEST(KJProfilePickerDataTest, TheCurrentIndexFollowsTheIdAndOnlyAValidIndexChangesIt)
{
    KJProfilePickerData data(Entries(8), ProfileId(5), nullptr);
    EXPECT_EQ(data.GetNumberOfProfiles(), 8);
    EXPECT_EQ(data.GetCurrentProfileIndex(), 4);
    EXPECT_EQ(data.GetProfileString(0), ProfileId(1).ToString());
    EXPECT_EQ(data.GetIconString(7), "qrc:/P8.png");
    EXPECT_EQ(data.GetProfileString(8), QString());
    EXPECT_EQ(data.GetIconString(-1), QString());

    // With eight entries the last valid index is 7. Both 8 and -1 must be ignored, leaving index 4
    // and its id as they were.
    data.SetCurrentProfileIndex(8);
    data.SetCurrentProfileIndex(-1);
    EXPECT_EQ(data.GetCurrentProfileIndex(), 4);
    EXPECT_EQ(data.GetCurrentProfileId(), ProfileId(5));
    data.SetCurrentProfileIndex(2);
    EXPECT_EQ(data.GetCurrentProfileId(), ProfileId(3));

    // An id that isn't in the list gives the index -1, not the first profile.
    const KJProfilePickerData unknown(Entries(8), ProfileId(99), nullptr);
    EXPECT_EQ(unknown.GetCurrentProfileIndex(), -1);
}

TEST_F(KJProfilePickerWindowTest, OpensWithTheCurrentProfileCheckedAndAClickPicksAnother)
{
    KAVRI_REQUIRE_WINDOW();
    KJProfilePicker picker(Entries(10, pictures.path()), ProfileId(5), &engine, &window);
    EXPECT_EQ(picker.FindPanel()->property("title").toString(), "Select one of the profiles below:");
    QStringList checkedAtOpen;
    QSizeF panelSize;
    WhileRunning(picker,
                 [&]
                 {
                     checkedAtOpen = Checked(picker);
                     panelSize = QSizeF(picker.FindPanel()->property("width").toDouble(),
                                        picker.FindPanel()->property("height").toDouble());
                     Keep(picker, "KJProfilePicker");
                     ClickButton(picker, 3);
                 });
    // Button 3 was clicked, and exec() answers its index counted from 0.
    EXPECT_EQ(picker.exec(), 2);
    EXPECT_EQ(checkedAtOpen, QStringList{"5"});
    EXPECT_EQ(picker.GetSelectedProfileId(), ProfileId(3));
    QQuickItem* button = Button(picker, 1);
    ASSERT_NE(button, nullptr);
    // Five buttons across and two down. The fixed parts add 160 to the width and 120 to the
    // height; the button size is read from the window, so the check holds for other button sizes
    // too.
    EXPECT_EQ(panelSize,
              QSizeF(5 * button->width() + 30 + 30 + 4 * 25, 2 * button->height() + 35 + 30 + 30 + 25));
}

TEST_F(KJProfilePickerWindowTest, EscapeGivesMinusOneAndAnUnknownProfileChecksNone)
{
    KAVRI_REQUIRE_WINDOW();
    {
        KJProfilePicker picker(Entries(10, pictures.path()), ProfileId(99), &engine, &window);
        // Filled beforehand, so the check for an empty list can't pass unless the script has read
        // the buttons.
        QStringList checkedAtOpen{"not read"};
        WhileRunning(picker,
                     [&]
                     {
                         checkedAtOpen = Checked(picker);
                         PressKey(picker, Qt::Key_Escape);
                     });
        EXPECT_EQ(picker.exec(), -1);
        EXPECT_TRUE(checkedAtOpen.isEmpty());
        // The unknown id comes back as it was given when nothing is picked.
        EXPECT_EQ(picker.GetSelectedProfileId(), ProfileId(99));
    }
    EXPECT_EQ(engine.rootContext()->contextProperty("KJProfilePickerData").value<QObject*>(), nullptr);
}

TEST_F(KJProfilePickerWindowTest, AButtonWithoutAProfileClosesWithItsIndexAndKeepsTheCurrentOne)
{
    KAVRI_REQUIRE_WINDOW();
    KJProfilePicker picker(Entries(8, pictures.path()), ProfileId(2), &engine, &window);
    // Eight profiles leave buttons 9 and 10 without an entry, yet a click on button 10 still
    // closes the dialog with 9. A result of 0 or more is therefore no proof that a profile was
    // picked; the selected id stays at profile 2.
    WhileRunning(picker, [&] { ClickButton(picker, 10); });
    EXPECT_EQ(picker.exec(), 9);
    EXPECT_EQ(picker.GetSelectedProfileId(), ProfileId(2));
}

TEST_F(KJProfilePickerWindowTest, SpaceOnTheFocusedButtonPicksIt)
{
    KAVRI_REQUIRE_WINDOW();
    KJProfilePicker picker(Entries(10, pictures.path()), ProfileId(7), &engine, &window);
    WhileRunning(picker,
                 [&]
                 {
                     // The focus starts on the button of the current profile, 7. Right moves it to
                     // button 8 and Space picks that one, which gives index 7 and profile 8.
                     PressKey(picker, Qt::Key_Right);
                     PressKey(picker, Qt::Key_Space);
                 });
    EXPECT_EQ(picker.exec(), 7);
    EXPECT_EQ(picker.GetSelectedProfileId(), ProfileId(8));
}
