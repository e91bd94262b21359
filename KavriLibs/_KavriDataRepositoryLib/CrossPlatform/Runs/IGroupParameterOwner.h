/*
 * Lets a parameter group report value changes and additions without knowing its owner's class.
 */
#pragma once
#include "ZDataGroupParameterEventArgs.h"
#include "ZDataParameterValueChangedEventArgs.h"

// Receives the notifications of a parameter group.
class IGroupParameterOwner
{
public:
    virtual ~IGroupParameterOwner() = default;
    // The arguments come by value, so the receiver may complete its own copy.
    virtual void
    RaiseDataGroupParameterValueChangedEvent(ZData::ZDataParameterValueChangedEventArgs args) = 0;
    virtual void RaiseDataGroupParameterAddedEvent(ZData::ZDataGroupParameterEventArgs args) = 0;
};
