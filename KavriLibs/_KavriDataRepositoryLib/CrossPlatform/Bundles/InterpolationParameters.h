#pragma once
#include "ZDataEnums.h"
#include "ZDataValue.h"

class ZDataInput;

// One request for the values of one input where another input has a given value.
struct InterpolationParameters
{
    ZData::InterpolationMethod::Enum Method = ZData::InterpolationMethod::NoMethod;
    ZDataInput* ValueInput = nullptr;
    ZDataInput* SearchInput = nullptr;
    ZDataValue Value;
};
