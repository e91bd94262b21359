/*
 * Checks a shared undo stack in two situations: with no history attached, and with a main and an
 * edit stack supplied by a fixture. Journal commands record their redo, undo and destruction, so
 * one string list shows both the order of calls and the lifetime of a command. Notifications are
 * watched through the stack's signal and the captured message log. The stack is a process-wide
 * instance, so the detached tests hold only while no attached fixture is alive. In both situations
 * a command whose redo throws the stack's exception is destroyed and logged as refused.
 */
#include "AttachedUndoStack.h"
#include "MessageLogCapture.h"
#include "ZUndoStack.h"

#include <QStringList>
#include <QUndoCommand>
#include <gtest/gtest.h>
#include <memory>

namespace
{
// Writes what happens to it into a shared journal; with `throwOnRedo`, its redo throws the stack's
// exception.
class JournalCommand : public QUndoCommand
{
public:
    JournalCommand(const QString& name, QStringList& journal, bool throwOnRedo = false)
        : QUndoCommand(name), mJournal(journal), mThrowOnRedo(throwOnRedo)
    {
    }
    // The base class is still intact here, so text() can be read. The entry tells a kept command
    // from a discarded one.
    ~JournalCommand() override { mJournal << "deleted " + text(); }
    void redo() override
    {
        // Written before the throw, so that a refused command still shows that its redo was
        // started.
        mJournal << "redo " + text();
        if (mThrowOnRedo)
            throw ZUndoStack::Exception();
    }
    void undo() override { mJournal << "undo " + text(); }

private:
    QStringList& mJournal;
    bool mThrowOnRedo;
};

// Counts the notifications the stack emits.
class UndoNotificationsSeen
{
public:
    UndoNotificationsSeen()
    {
        // The lambda captures this and the stack outlives this object, so the connection must be
        // cut in the destructor. Otherwise a later notification would write into a dead list.
        mConnection = QObject::connect(ZUndoStack::Instance(), &ZUndoStack::undoRedoActionTaken,
                                       [this](const QString& text) { texts << text; });
    }
    ~UndoNotificationsSeen() { QObject::disconnect(mConnection); }

    QStringList texts;

private:
    QMetaObject::Connection mConnection;
};
} // namespace

TEST(ZUndoStackDetachedTest, PushRunsRedoOnceThenDestroysTheCommand)
{
    ZUndoStack* stack = ZUndoStack::Instance();
    ASSERT_EQ(stack, ZUndoStack::Instance());
    QStringList journal;
    UndoNotificationsSeen seen;

    stack->Push(std::make_unique<JournalCommand>("A", journal));
    stack->PushEditStack(std::make_unique<JournalCommand>("E", journal));
    // A null command is accepted without effect: the journal below holds entries for A and E
    // alone.
    stack->Push(nullptr);
    stack->Undo();
    stack->Redo();

    // "deleted A" comes before "redo E", so a command is already gone when its push returns. Undo
    // and Redo add nothing because no history was kept.
    EXPECT_EQ(journal, (QStringList{"redo A", "deleted A", "redo E", "deleted E"}));
    EXPECT_FALSE(stack->CanUndo());
    EXPECT_FALSE(stack->CanRedo());
    EXPECT_EQ(stack->ActiveStackType(), ZUndoStack::StackTypeID::Unknown);
    EXPECT_TRUE(seen.texts.isEmpty());
}

TEST(ZUndoStackDetachedTest, MacroCallsChangeNothingAndCommandsRunInPushOrder)
{
    ZUndoStack* stack = ZUndoStack::Instance();
    QStringList journal;
    UndoNotificationsSeen seen;

    stack->BeginMacro("M");
    stack->ActivateEditStack();
    for (const char* name : {"A", "B", "C"})
        stack->Push(std::make_unique<JournalCommand>(name, journal));
    stack->DeactivateEditStack(true);
    stack->EndMacro();

    EXPECT_EQ(journal, (QStringList{"redo A", "deleted A", "redo B", "deleted B", "redo C", "deleted C"}));
    // Without attached stacks the begin and end calls leave the depth at zero, and the pushes
    // between them run at once instead of being gathered.
    EXPECT_EQ(stack->GetMacroDepth(), 0);
    EXPECT_TRUE(seen.texts.isEmpty());
}

TEST(ZUndoStackDetachedTest, CommandThrowingTheStacksExceptionIsDiscarded)
{
    QStringList journal;
    // The exception must not leave Push: if it did, the test would fail here before the journal is
    // compared.
    ZUndoStack::Instance()->Push(std::make_unique<JournalCommand>("T", journal, true));
    EXPECT_EQ(journal, (QStringList{"redo T", "deleted T"}));
}

TEST(ZUndoStackDetachedTest, ARefusedCommandIsLoggedByItsText)
{
    QStringList journal;
    KavriTest::MessageLogCapture log;
    ZUndoStack::Instance()->Push(std::make_unique<JournalCommand>("T", journal, true));
    ZUndoStack::Instance()->PushEditStack(std::make_unique<JournalCommand>("E", journal, true));
    // Both push routes report a refusal in the same form, with the command's own text between the
    // quotes.
    EXPECT_EQ(log.Lines(), (QStringList{"Undo/Redo: the command \"T\" was refused",
                                        "Undo/Redo: the command \"E\" was refused"}));
}

class ZUndoStackAttachedTest : public ::testing::Test
{
protected:
    ZUndoStack* stack = ZUndoStack::Instance();
    // Outlives the stacks, whose commands write into it when they are destroyed.
    QStringList journal;
    // Members are destroyed in reverse order, so this goes after the log and before the journal.
    // While it lives, the singleton works on its main and edit stacks.
    KavriTest::AttachedUndoStack attached;
    KavriTest::MessageLogCapture log;
};

TEST_F(ZUndoStackAttachedTest, PushNotifiesCreateBeforeTheCommandRuns)
{
    // Filled from inside redo, this is a snapshot of the log at that moment. If the notification
    // followed the command, the list would be empty.
    QStringList logAtRedo;
    class Probe : public QUndoCommand
    {
    public:
        Probe(const KavriTest::MessageLogCapture& log, QStringList& seen)
            : QUndoCommand("X"), mLog(log), mSeen(seen)
        {
        }
        void redo() override { mSeen = mLog.Lines(); }

    private:
        const KavriTest::MessageLogCapture& mLog;
        QStringList& mSeen;
    };
    stack->Push(std::make_unique<Probe>(log, logAtRedo));

    EXPECT_EQ(logAtRedo, QStringList{"Undo/Redo: Create Main action: X"});
    EXPECT_EQ(attached.MainStack().count(), 1);
    EXPECT_TRUE(stack->CanUndo());
    EXPECT_EQ(stack->ActiveStackType(), ZUndoStack::StackTypeID::Main);
}

TEST_F(ZUndoStackAttachedTest, UndoAndRedoNotifyWithTheGroupsTextsThenAct)
{
    stack->Push(std::make_unique<JournalCommand>("A", journal));
    // Created after the push, so it misses the Create notice. The log has been running since the
    // fixture was built and does hold it, hence mid(1) below.
    UndoNotificationsSeen seen;
    stack->Undo();
    EXPECT_TRUE(stack->CanRedo());
    stack->Redo();

    EXPECT_EQ(journal, (QStringList{"redo A", "undo A", "redo A"}));
    const QStringList expected{"Undo/Redo: Undo Main action: A", "Undo/Redo: Redo Main action: A"};
    EXPECT_EQ(seen.texts, expected);
    EXPECT_EQ(log.Lines().mid(1), expected);
}

TEST_F(ZUndoStackAttachedTest, NestedMacrosReportTheirDepthsAndBecomeOneStep)
{
    stack->BeginMacro("M");
    stack->BeginMacro("N");
    stack->Push(std::make_unique<JournalCommand>("A", journal));
    stack->EndMacro();
    stack->Push(std::make_unique<JournalCommand>("B", journal));
    stack->EndMacro();

    // Begin reports the depth after entering and End the depth before leaving, which gives 1, 2,
    // 2, 1. End carries no macro name, so two spaces stand before its number.
    EXPECT_EQ(log.Lines(), (QStringList{"Begin Macro on Main: M (1)", "Begin Macro on Main: N (2)",
                                        "Undo/Redo: Create Main action: A", "End Macro on Main:  (2)",
                                        "Undo/Redo: Create Main action: B", "End Macro on Main:  (1)"}));
    EXPECT_EQ(stack->GetMacroDepth(), 0);
    EXPECT_EQ(attached.MainStack().count(), 1);
    stack->Undo();
    // The first two entries are the redos of A and B. One undo then reverts both commands, last
    // one first.
    EXPECT_EQ(journal.mid(2), (QStringList{"undo B", "undo A"}));
}

TEST_F(ZUndoStackAttachedTest, EditStackTakesEditsSilentlyWhilePushesStillGoToMain)
{
    stack->ActivateEditStack();
    EXPECT_EQ(stack->ActiveStackType(), ZUndoStack::StackTypeID::Edit);
    stack->PushEditStack(std::make_unique<JournalCommand>("typed", journal));
    stack->Push(std::make_unique<JournalCommand>("moved", journal));

    EXPECT_EQ(attached.EditStack().count(), 1);
    EXPECT_EQ(attached.MainStack().count(), 1);
    // The notice names the active stack, Edit, although "moved" landed on the main stack. The edit
    // pushed as "typed" produced no line.
    EXPECT_EQ(log.Lines(), QStringList{"Undo/Redo: Create Edit action: moved"});
}

TEST_F(ZUndoStackAttachedTest, LeavingTheEditStackClearsItOnlyWhenAsked)
{
    stack->ActivateEditStack();
    stack->PushEditStack(std::make_unique<JournalCommand>("typed", journal));
    UndoNotificationsSeen seen;

    stack->DeactivateEditStack(false);
    EXPECT_EQ(stack->ActiveStackType(), ZUndoStack::StackTypeID::Main);
    EXPECT_EQ(attached.EditStack().count(), 1);
    EXPECT_TRUE(seen.texts.isEmpty());

    // The main stack is already active again, yet the leftover edit is still cleared. Clearing is
    // therefore not tied to the switch itself.
    stack->DeactivateEditStack(true);
    EXPECT_EQ(attached.EditStack().count(), 0);
    EXPECT_EQ(seen.texts, QStringList{"Undo/Redo: Clear Edit action: cleared"});
    // The log also covers the activation and the edit push, so equality shows that neither of them
    // was reported.
    EXPECT_EQ(log.Lines(), seen.texts);
}

TEST_F(ZUndoStackAttachedTest, CommandThrowingTheStacksExceptionIsDiscardedAndNotKept)
{
    stack->Push(std::make_unique<JournalCommand>("T", journal, true));
    EXPECT_EQ(journal, (QStringList{"redo T", "deleted T"}));
    // The throwing redo leaves no entry behind, so a later undo cannot reach a command that was
    // already destroyed.
    EXPECT_EQ(attached.MainStack().count(), 0);
}

TEST_F(ZUndoStackAttachedTest, ARefusedCommandIsLoggedByItsTextAfterItsCreate)
{
    stack->Push(std::make_unique<JournalCommand>("T", journal, true));
    // Create is announced before redo runs, so a refused command leaves both lines. A Create line
    // alone does not prove that the command was kept.
    EXPECT_EQ(log.Lines(),
              (QStringList{"Undo/Redo: Create Main action: T", "Undo/Redo: the command \"T\" was refused"}));
}
