/*
 * Holds the naming convention before and after a switch as two plain enum values for event
 * handlers.
 */
#pragma once
#include "ZDataEnums.h"
#include "ZEventArgs.h"

namespace ZData
{
class ZNamingConventionEventArgs : public ZEventArgs
{
public:
    // The new convention comes first. Both parameters have the same type, so the compiler accepts
    // swapped arguments without a word.
    ZNamingConventionEventArgs(ZData::NamingConventionID::Enum newConvention,
                               ZData::NamingConventionID::Enum oldConvention)
        : mNewConvention(newConvention), mOldConvention(oldConvention)
    {
    }
    ZData::NamingConventionID::Enum GetNewConvention() const { return mNewConvention; }
    ZData::NamingConventionID::Enum GetOldConvention() const { return mOldConvention; }
    void SetNewConvention(ZData::NamingConventionID::Enum value) { mNewConvention = value; }
    void SetOldConvention(ZData::NamingConventionID::Enum value) { mOldConvention = value; }

private:
    ZData::NamingConventionID::Enum mNewConvention;
    ZData::NamingConventionID::Enum mOldConvention;
};
} // namespace ZData
