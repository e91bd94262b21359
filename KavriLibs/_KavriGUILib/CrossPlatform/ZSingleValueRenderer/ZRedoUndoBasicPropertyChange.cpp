/*
 * Carries out and reverses one property change, with the getter and setter chosen from the
 * renderer's property table. A constructor stores the new value in the slot of its type; redo and
 * undo both go through Apply, which differs only in the slots it is given and in whether it
 * records the current value. Redo has to run before undo, because until then the old slots hold
 * just their defaults.
 */
#include "ZRedoUndoBasicPropertyChange.h"

#include <algorithm>
#include <type_traits>

using P = ZDataRenderBasicProperties;

namespace
{
double AtLeastOne(double value)
{
    return std::max(value, 1.0);
}

// Zero and below become 0.05 so that something stays visible, but small positive values are kept:
// 0.02 stays 0.02, and 1.7 becomes 1.
double ClampedStatisticsOpacity(double value)
{
    if (value > 1.0)
        return 1.0;
    return value <= 0.0 ? 0.05 : value;
}
} // namespace

ZRedoUndoBasicPropertyChange::ZRedoUndoBasicPropertyChange(ZDataRenderBasicProperties& target,
                                                           Property property)
    : mTarget(&target), mTargetObject(dynamic_cast<QObject*>(&target)), mProperty(property)
{
    // Remembered separately because a null QPointer alone cannot tell a target that never was a
    // QObject from one since destroyed.
    mTargetIsObject = !mTargetObject.isNull();
    setText(target.GetUndoRedoName(property));
}

ZRedoUndoBasicPropertyChange::ZRedoUndoBasicPropertyChange(ZDataRenderBasicProperties& target,
                                                           Property property, bool value)
    : ZRedoUndoBasicPropertyChange(target, property)
{
    mNewBool = value;
}

ZRedoUndoBasicPropertyChange::ZRedoUndoBasicPropertyChange(ZDataRenderBasicProperties& target,
                                                           Property property, double value)
    : ZRedoUndoBasicPropertyChange(target, property)
{
    // The argument's type must match the property's type in the table. Apply reads the slot by the
    // table's type, so an int 2 given for a double property would fill mNewInt and leave 0.0 to be
    // applied.
    mNewDouble = value;
}

ZRedoUndoBasicPropertyChange::ZRedoUndoBasicPropertyChange(ZDataRenderBasicProperties& target,
                                                           Property property, int value)
    : ZRedoUndoBasicPropertyChange(target, property)
{
    mNewInt = value;
}

ZDataRenderBasicProperties* ZRedoUndoBasicPropertyChange::LiveTarget()
{
    // A target that is not a QObject cannot be watched, so its owner must keep it alive as long as
    // the command can run.
    if (mTargetIsObject && mTargetObject.isNull())
    {
        setObsolete(true);
        return nullptr;
    }
    return mTarget;
}

void ZRedoUndoBasicPropertyChange::redo()
{
    // QUndoStack::push calls redo at once, so the first application also records the old value.
    Apply(mNewBool, mNewDouble, mNewInt, true);
}

void ZRedoUndoBasicPropertyChange::undo()
{
    // Nothing is recorded here, or the new value would overwrite the old one that is being
    // restored.
    Apply(mOldBool, mOldDouble, mOldInt, false);
}

void ZRedoUndoBasicPropertyChange::Apply(bool b, double d, int i, bool saveOld)
{
    ZDataRenderBasicProperties* t = LiveTarget();
    if (t == nullptr)
        return;
    // The slot of the command's values that a property of each type uses.
    auto slot = [this](auto* type) -> auto&
    {
        using T = std::remove_pointer_t<decltype(type)>;
        // The pointer passed in is null and serves only to carry the type; it is never
        // dereferenced.
        if constexpr (std::is_same_v<T, bool>)
            return mOldBool;
        else if constexpr (std::is_same_v<T, int>)
            return mOldInt;
        else
            return mOldDouble;
    };
    auto value = [b, d, i](auto* type)
    {
        using T = std::remove_pointer_t<decltype(type)>;
        if constexpr (std::is_same_v<T, bool>)
            return b;
        else if constexpr (std::is_same_v<T, int>)
            return i;
        else
            return d;
    };
    // Each case remembers the current value on redo, then stores through the setter, which runs the hook.
#define KAVRI_UNDO_CASE(Name, Type, Filter)                                                                  \
    case P::Name:                                                                                            \
        if (saveOld)                                                                                         \
            slot(static_cast<Type*>(nullptr)) = t->Get##Name();                                              \
        t->Set##Name(Filter(value(static_cast<Type*>(nullptr))));                                            \
        break;
#define KAVRI_UNDO_Plain(Name, Type) KAVRI_UNDO_CASE(Name, Type, )
#define KAVRI_UNDO_AtLeastOne(Name, Type) KAVRI_UNDO_CASE(Name, Type, AtLeastOne)
#define KAVRI_UNDO_ClampedOpacity(Name, Type) KAVRI_UNDO_CASE(Name, Type, ClampedStatisticsOpacity)
// Yields no case, so a property marked None reaches the default branch and is left unchanged.
#define KAVRI_UNDO_None(Name, Type)
// The table's Undo word is pasted into a macro name, so a new word there needs a matching
// KAVRI_UNDO_ macro here.
#define KAVRI_PROPERTY_UNDO(Name, Id, Type, Save, Key, Restore, Undo, UndoText) KAVRI_UNDO_##Undo(Name, Type)
    switch (mProperty)
    {
        KAVRI_RENDER_BASIC_PROPERTIES(KAVRI_PROPERTY_UNDO)
    default:
        break;
    }
#undef KAVRI_PROPERTY_UNDO
#undef KAVRI_UNDO_None
#undef KAVRI_UNDO_ClampedOpacity
#undef KAVRI_UNDO_AtLeastOne
#undef KAVRI_UNDO_Plain
#undef KAVRI_UNDO_CASE
}
