#pragma once
#include <tuple>

// Key of the snapshot numbering: a data group and a group number, ordered by group, then number.
struct ZGroupDataTypeAndNumber
{
    unsigned int dataGroup = 0;
    unsigned int groupNumber = 0;

    ZGroupDataTypeAndNumber() = default;
    ZGroupDataTypeAndNumber(unsigned int group, unsigned int number) : dataGroup(group), groupNumber(number)
    {
    }

    bool operator<(const ZGroupDataTypeAndNumber& o) const
    {
        return std::tie(dataGroup, groupNumber) < std::tie(o.dataGroup, o.groupNumber);
    }
    bool operator==(const ZGroupDataTypeAndNumber& o) const
    {
        return dataGroup == o.dataGroup && groupNumber == o.groupNumber;
    }
};
