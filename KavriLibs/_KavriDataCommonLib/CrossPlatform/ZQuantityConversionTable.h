#pragma once
#include "ZUnitType.h"
#include <map>

// Fixed conversions of a quantity class: source unit -> target unit -> function of the value.
class ZQuantityConversionTable
{
public:
    using Function = double (*)(double);

    void Add(ZData::UnitType::Enum from, ZData::UnitType::Enum to, Function f) { mTable[from][to] = f; }

    Function Find(ZData::UnitType::Enum from, ZData::UnitType::Enum to) const
    {
        const auto row = mTable.find(from);
        if (row == mTable.end())
            return nullptr;
        const auto cell = row->second.find(to);
        return cell == row->second.end() ? nullptr : cell->second;
    }

private:
    std::map<ZData::UnitType::Enum, std::map<ZData::UnitType::Enum, Function>> mTable;
};
