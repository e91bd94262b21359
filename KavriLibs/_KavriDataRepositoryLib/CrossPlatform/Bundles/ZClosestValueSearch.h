#pragma once
#include "ZDataValue.h"
#include "ZStringValue.h"

class ZDataInput;

// The valid value of a column nearest to a target, strictly after (greater) or before (smaller) it.
class ZClosestValueSearch
{
public:
    static constexpr unsigned int kNoRow = 0xFFFFFFFFu;

    // A DataError code. The outputs stay empty (row kNoRow) unless a value is found; `more` tells whether
    // the column goes on beyond it in the direction searched. An unusable target finds nothing, with 0.
    static unsigned int Find(ZDataInput* input, const ZDataValue& target, bool after, ZDataValue& value,
                             ZStringValue& text, unsigned int& row, bool& more);

private:
    static unsigned int FindSorted(ZDataInput* input, double target, bool after, unsigned int size,
                                   unsigned int& row, bool& more);
    static unsigned int Scan(ZDataInput* input, double target, bool after, unsigned int size,
                             unsigned int& row, bool& more);
};
