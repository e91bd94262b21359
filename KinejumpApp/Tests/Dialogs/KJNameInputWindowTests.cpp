/*
 * Checks the dialog that asks for a user name, both for a new user and for a rename. An empty old
 * name opens it for a new user; any rule on the text is seen through the state of the OK button
 * and the warning. The scripts put text into the field, note that state, and leave by Return,
 * Cancel or the close button, which give 1, 0 and -1.
 */
#include "DialogWindowFixture.h"
#include "KJNameInput.h"

#include <QQmlContext>

namespace
{
class KJNameInputWindowTest : public KJTest::DialogWindowFixture
{
protected:
    static bool OkEnabled(ZAppDialog& d) { return Item(d, "okButton")->isEnabled(); }
    // Judged by opacity, so a warning that is still fading in or out counts as shown.
    static bool WarningShown(ZAppDialog& d) { return Item(d, "nameExistsWarning")->opacity() > 0; }
    // Sends one key press per character, as a user would. The conversion to Latin-1 limits it to
    // characters of that set.
    static void Type(ZAppDialog& d, const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClick(&d, c.toLatin1());
    }
    // Replaces the whole text at once without key presses.
    static void SetText(ZAppDialog& d, const QString& text)
    {
        Item(d, "nameField")->setProperty("text", text);
    }
};
} // namespace

TEST_F(KJNameInputWindowTest, ANewNameMustBeFreeNonEmptyAndStartWithoutABlank)
{
    KAVRI_REQUIRE_WINDOW();
    KJNameInput input(QString(), {"Ann", "Bo"}, &engine, &window);
    EXPECT_EQ(input.FindPanel()->property("title").toString(), "Enter New User Name");
    QStringList seen;
    WhileRunning(input,
                 [&]
                 {
                     // Writes each state as two digits, first OK enabled, then warning shown.
                     // "inUse:01" thus means OK is off and the warning is on, while a leading
                     // blank gives "00": refused, but without the warning.
                     auto note = [&](const char* what)
                     { seen << QString("%1:%2%3").arg(what).arg(OkEnabled(input)).arg(WarningShown(input)); };
                     note("empty");
                     SetText(input, " Cy");
                     note("leadingBlank");
                     SetText(input, "Ann");
                     note("inUse");
                     SetText(input, "ann");
                     note("otherCase");
                     Keep(input, "KJNameInput");
                     PressKey(input, Qt::Key_Return);
                 });
    EXPECT_EQ(input.exec(), 1);
    EXPECT_EQ(seen, QStringList({"empty:00", "leadingBlank:00", "inUse:01", "otherCase:10"}));
    EXPECT_EQ(input.GetEnteredName(), "ann");
}

TEST_F(KJNameInputWindowTest, ARenameKeepsItsOwnNameAndTheFieldHoldsAtMost32Characters)
{
    KAVRI_REQUIRE_WINDOW();
    KJNameInput input("Ann", {"Ann", "Bo"}, &engine, &window);
    EXPECT_EQ(input.FindPanel()->property("title").toString(), "Edit User Name");
    bool okForOwnName = false;
    bool warningForOwnName = true;
    WhileRunning(input,
                 [&]
                 {
                     // "Ann" is in the list of used names but is also the name being edited, so it
                     // must be accepted without a warning.
                     okForOwnName = OkEnabled(input);
                     warningForOwnName = WarningShown(input);
                     SetText(input, QString());
                     // One character more than the field takes: 33 are typed and 32 remain.
                     Type(input, QString(33, QLatin1Char('x')));
                     Click(input, "cancelButton");
                 });
    EXPECT_EQ(input.exec(), 0);
    EXPECT_TRUE(okForOwnName);
    EXPECT_FALSE(warningForOwnName);
    // The entered name can be read even after Cancel, so a caller has to look at the result of
    // exec() before using it.
    EXPECT_EQ(input.GetEnteredName(), QString(32, QLatin1Char('x')));
}

TEST_F(KJNameInputWindowTest, CloseButtonGivesMinusOneAndTheContextObjectGoesWithTheDialog)
{
    KAVRI_REQUIRE_WINDOW();
    {
        KJNameInput input(QString(), {}, &engine, &window);
        // Shows that the property exists under this name while the dialog lives; without this, the
        // null check at the end would prove nothing.
        EXPECT_NE(engine.rootContext()->contextProperty("KJInputNameData").value<QObject*>(), nullptr);
        WhileRunning(input, [&] { Click(input, "zAppDialogCloseButton"); });
        EXPECT_EQ(input.exec(), -1);
    }
    EXPECT_EQ(engine.rootContext()->contextProperty("KJInputNameData").value<QObject*>(), nullptr);
}
