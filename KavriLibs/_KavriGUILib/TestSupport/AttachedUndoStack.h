#pragma once
#include <QUndoGroup>
#include <QUndoStack>

namespace KavriTest
{
// While it lives, the application's undo stack fronts a group of a "Main" and an "Edit" stack, the main
// one active, so that tests see the attached paths and count the records pushed. The program itself
// never attaches a group.
class AttachedUndoStack
{
public:
    AttachedUndoStack();
    ~AttachedUndoStack();
    AttachedUndoStack(const AttachedUndoStack&) = delete;
    AttachedUndoStack& operator=(const AttachedUndoStack&) = delete;

    QUndoGroup& Group() { return mGroup; }
    QUndoStack& MainStack() { return mMainStack; }
    QUndoStack& EditStack() { return mEditStack; }

private:
    QUndoGroup mGroup;
    QUndoStack mMainStack;
    QUndoStack mEditStack;
};
} // namespace KavriTest
