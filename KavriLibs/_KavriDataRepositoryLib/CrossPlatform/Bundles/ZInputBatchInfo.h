#pragma once

namespace ZData
{
// One range of one bundle input to delete. With readIndexes set, begin and end are indexes as the input
// reads its data and are turned into data-set reference indexes before use.
struct ZInputBatchInfo
{
    unsigned int inputNumber = 0;
    unsigned int beginIndex = 0;
    unsigned int endIndex = 0;
    bool readIndexes = false;
};
} // namespace ZData
