#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <memory>

class QUndoCommand;
class QUndoGroup;
class QUndoStack;

namespace KavriTest
{
class AttachedUndoStack;
}

// The one entry through which every undoable change of the plot and the text items is submitted. It
// fronts an undo group of two stacks, "Main" for ordinary commands and "Edit" for the focused text
// item's edits, and runs each command at once when no group is attached, which is how the program
// always runs it: every command is then performed once and destroyed.
class ZUndoStack : public QObject
{
    Q_OBJECT
public:
    struct UndoActionIDs
    {
        enum Enum : int
        {
            Create = 0,
            Undo = 1,
            Redo = 2,
            Clear = 3,
            BeginMacro = 4,
            EndMacro = 5,
            Unknown = 6
        };
        static const int NameCount = 7;
        static const QString names[NameCount];
        static QString toString(Enum action);
    };

    struct StackTypeID
    {
        enum Enum : int
        {
            Main = 0,
            Edit = 1,
            Unknown = 2
        };
        static const int NameCount = 3;
        static const QString names[NameCount];
        static QString toString(Enum stack);
    };

    // A command may throw this while it runs or is pushed; Push and PushEditStack discard it.
    class Exception : public std::exception
    {
    };

    // Created on the first call and kept for the life of the process.
    static ZUndoStack* Instance();

    void Push(std::unique_ptr<QUndoCommand> command);
    void PushEditStack(std::unique_ptr<QUndoCommand> command);

    bool CanUndo() const;
    bool CanRedo() const;

    void BeginMacro(const QString& text);
    void EndMacro();
    int GetMacroDepth() const { return mMacroDepth; }

    StackTypeID::Enum ActiveStackType() const;
    void ActivateEditStack();
    // Makes the main stack the active one; with `clear`, also empties the edit stack.
    void DeactivateEditStack(bool clear);

    // Writes the action's text to the debug log and emits undoRedoActionTaken with it.
    void NotifyAction(UndoActionIDs::Enum action, StackTypeID::Enum stack, const QString& text);

public slots:
    void Undo();
    void Redo();

signals:
    void undoRedoActionTaken(const QString& notifyText);
    void IsCleanChanged(bool isClean);

private:
    ZUndoStack();

    bool IsAttached() const;
    QUndoStack* ActiveStack() const;
    // Runs and destroys the command, as a detached stack does with every push.
    static void RunDetached(std::unique_ptr<QUndoCommand> command);
    static void PushAttached(QUndoStack* stack, std::unique_ptr<QUndoCommand> command);

    static ZUndoStack* sInstance;

    bool mAttached = false;
    QPointer<QUndoGroup> mGroup;
    QPointer<QUndoStack> mMainStack;
    QPointer<QUndoStack> mEditStack;
    int mMacroDepth = 0;

    // Tests attach a group to check the attached paths; the program has no way to.
    friend class KavriTest::AttachedUndoStack;
};
