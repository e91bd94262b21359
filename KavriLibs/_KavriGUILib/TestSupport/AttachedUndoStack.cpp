/*
 * Lends two undo stacks and their group to the single ZUndoStack instance and withdraws them on
 * destruction.
 */
#include "AttachedUndoStack.h"

#include "ZUndoStack.h"

namespace KavriTest
{
AttachedUndoStack::AttachedUndoStack()
{
    mGroup.addStack(&mMainStack);
    mGroup.addStack(&mEditStack);
    mGroup.setActiveStack(&mMainStack);
    ZUndoStack* stack = ZUndoStack::Instance();
    stack->mGroup = &mGroup;
    stack->mMainStack = &mMainStack;
    stack->mEditStack = &mEditStack;
    stack->mMacroDepth = 0;
    stack->mAttached = true;
}

AttachedUndoStack::~AttachedUndoStack()
{
    // The instance points at members of this object, so the pointers are cleared before those
    // members are destroyed.
    ZUndoStack* stack = ZUndoStack::Instance();
    stack->mAttached = false;
    stack->mGroup = nullptr;
    stack->mMainStack = nullptr;
    stack->mEditStack = nullptr;
    stack->mMacroDepth = 0;
}
} // namespace KavriTest
