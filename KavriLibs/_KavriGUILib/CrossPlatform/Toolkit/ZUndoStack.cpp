/*
 * Routes commands to one of two undo stacks, or merely executes them when no group is attached.
 * Push and PushEditStack take ownership and choose between PushAttached and RunDetached; both run
 * the command and turn a thrown Exception into a warning. Undo, redo and macros act on whichever
 * stack is active in the group, and ActivateEditStack and DeactivateEditStack switch it. Most
 * actions are also announced through NotifyAction.
 */
#include "ZUndoStack.h"

#include <QDebug>
#include <QUndoCommand>
#include <QUndoGroup>
#include <QUndoStack>

ZUndoStack* ZUndoStack::sInstance = nullptr;

// Indexed by the enum's values, so the order must match it, with Unknown last.
const QString ZUndoStack::UndoActionIDs::names[NameCount] = {
    QStringLiteral("Create"), QStringLiteral("Undo"),        QStringLiteral("Redo"),
    QStringLiteral("Clear"),  QStringLiteral("Begin Macro"), QStringLiteral("End Macro"),
    QStringLiteral("?")};

const QString ZUndoStack::StackTypeID::names[NameCount] = {QStringLiteral("Main"), QStringLiteral("Edit"),
                                                           QStringLiteral("?")};

QString ZUndoStack::UndoActionIDs::toString(Enum action)
{
    // Any value outside the table, such as 7 or -1, reads as "?".
    return action >= 0 && action < NameCount ? names[action] : names[Unknown];
}

QString ZUndoStack::StackTypeID::toString(Enum stack)
{
    return stack >= 0 && stack < NameCount ? names[stack] : names[Unknown];
}

ZUndoStack::ZUndoStack() = default;

ZUndoStack* ZUndoStack::Instance()
{
    if (sInstance == nullptr)
        sInstance = new ZUndoStack();
    return sInstance;
}

bool ZUndoStack::IsAttached() const
{
    // mGroup is a QPointer, so a group deleted elsewhere counts as detached from then on.
    return sInstance != nullptr && mAttached && !mGroup.isNull();
}

QUndoStack* ZUndoStack::ActiveStack() const
{
    return IsAttached() ? mGroup->activeStack() : nullptr;
}

void ZUndoStack::RunDetached(std::unique_ptr<QUndoCommand> command)
{
    try
    {
        // The command is destroyed when this function returns, whether it ran or threw, so its
        // undo is never called here. Other exception types pass through to the caller.
        command->redo();
    }
    catch (const Exception&)
    {
        qWarning().noquote()
            << QStringLiteral("Undo/Redo: the command \"%1\" was refused").arg(command->text());
    }
}

void ZUndoStack::PushAttached(QUndoStack* stack, std::unique_ptr<QUndoCommand> command)
{
    const QString text = command->text();
    try
    {
        // The stack runs the command before it keeps it, so a command that threw is still ours.
        stack->push(command.get());
        // Gives up the pointer without touching the command, which the stack may already have
        // deleted after merging it into the previous one.
        command.release();
    }
    catch (const Exception&)
    {
        qWarning().noquote() << QStringLiteral("Undo/Redo: the command \"%1\" was refused").arg(text);
    }
}

void ZUndoStack::Push(std::unique_ptr<QUndoCommand> command)
{
    if (command == nullptr)
        return;
    const QString text = command->text();
    if (IsAttached() && !mMainStack.isNull())
    {
        // Announced before the command runs, so a refused command is announced as well.
        NotifyAction(UndoActionIDs::Create, ActiveStackType(), text);
        PushAttached(mMainStack, std::move(command));
        return;
    }
    RunDetached(std::move(command));
}

void ZUndoStack::PushEditStack(std::unique_ptr<QUndoCommand> command)
{
    if (command == nullptr)
        return;
    // Edits go in without a notification, unlike commands given to Push.
    if (IsAttached() && !mEditStack.isNull())
    {
        PushAttached(mEditStack, std::move(command));
        return;
    }
    RunDetached(std::move(command));
}

bool ZUndoStack::CanUndo() const
{
    return IsAttached() && mGroup->canUndo();
}

bool ZUndoStack::CanRedo() const
{
    return IsAttached() && mGroup->canRedo();
}

void ZUndoStack::Undo()
{
    if (!CanUndo())
        return;
    // Must come before the undo, after which undoText would name the next command in line.
    NotifyAction(UndoActionIDs::Undo, ActiveStackType(), mGroup->undoText());
    mGroup->undo();
}

void ZUndoStack::Redo()
{
    if (!CanRedo())
        return;
    NotifyAction(UndoActionIDs::Redo, ActiveStackType(), mGroup->redoText());
    mGroup->redo();
}

void ZUndoStack::BeginMacro(const QString& text)
{
    QUndoStack* stack = ActiveStack();
    if (stack == nullptr)
        return;
    // Raised before the notification here and lowered after it in EndMacro, so both ends of a
    // macro report the same depth: 1 for an outer macro, 2 for one nested in it.
    ++mMacroDepth;
    stack->beginMacro(text);
    NotifyAction(UndoActionIDs::BeginMacro, ActiveStackType(), text);
}

void ZUndoStack::EndMacro()
{
    QUndoStack* stack = ActiveStack();
    if (stack == nullptr)
        return;
    NotifyAction(UndoActionIDs::EndMacro, ActiveStackType(), QString());
    stack->endMacro();
    --mMacroDepth;
}

ZUndoStack::StackTypeID::Enum ZUndoStack::ActiveStackType() const
{
    if (!IsAttached())
        return StackTypeID::Unknown;
    const QUndoStack* active = mGroup->activeStack();
    // The null test matters: without it, a missing edit stack would equal a group that has no
    // active stack, and the answer would be Edit.
    if (!mEditStack.isNull() && active == mEditStack)
        return StackTypeID::Edit;
    if (!mMainStack.isNull() && active == mMainStack)
        return StackTypeID::Main;
    return StackTypeID::Unknown;
}

void ZUndoStack::ActivateEditStack()
{
    if (IsAttached() && !mEditStack.isNull())
        mGroup->setActiveStack(mEditStack);
}

void ZUndoStack::DeactivateEditStack(bool clear)
{
    if (!IsAttached())
        return;
    if (!mMainStack.isNull())
        mGroup->setActiveStack(mMainStack);
    if (clear && !mEditStack.isNull())
    {
        // The stack is named outright, because the main stack may already be the active one by
        // now.
        NotifyAction(UndoActionIDs::Clear, StackTypeID::Edit, QStringLiteral("cleared"));
        mEditStack->clear();
    }
}

void ZUndoStack::NotifyAction(UndoActionIDs::Enum action, StackTypeID::Enum stack, const QString& text)
{
    QString notifyText;
    if (action == UndoActionIDs::BeginMacro || action == UndoActionIDs::EndMacro)
    {
        // Gives, for example, "Begin Macro on Main: Move (1)", where the other form gives
        // "Undo/Redo: Undo Main action: Move". All strings go into one arg call, so a "%1" inside
        // a command's text stays as it is.
        notifyText = QStringLiteral("%1 on %2: %3 (%4)")
                         .arg(UndoActionIDs::toString(action), StackTypeID::toString(stack), text,
                              QString::number(mMacroDepth));
    }
    else
    {
        notifyText = QStringLiteral("Undo/Redo: %1 %2 action: %3")
                         .arg(UndoActionIDs::toString(action), StackTypeID::toString(stack), text);
    }
    qDebug().noquote() << notifyText;
    emit undoRedoActionTaken(notifyText);
}
