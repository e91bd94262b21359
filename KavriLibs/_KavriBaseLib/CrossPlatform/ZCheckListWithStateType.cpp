/*
 * Copies names, states, flag and value from another list; self-assignment changes nothing.
 */
#include "ZCheckListWithStateType.h"

ZCheckListWithStateType& ZCheckListWithStateType::operator=(const ZCheckListWithStateType& other)
{
    if (this != &other)
    {
        mNames = other.mNames;
        mStates = other.mStates;
        mEnabled = other.mEnabled;
        mValue = other.mValue;
    }
    return *this;
}
