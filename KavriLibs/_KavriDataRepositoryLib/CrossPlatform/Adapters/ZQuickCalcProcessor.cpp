/*
 * Answers InvalidValue in both directions without touching the value, and creates the single
 * static stub on the first request.
 */
#include "ZQuickCalcProcessor.h"
#include "ZDataError.h"

unsigned int ZQuickCalcProcessor::ProcessData(ZDataValue&) const
{
    return ZData::DataError::InvalidValue;
}

unsigned int ZQuickCalcProcessor::ProcessInverseData(ZDataValue&) const
{
    return ZData::DataError::InvalidValue;
}

ZQuickCalcProcessor* ZQuickCalcProcessor::GetStub()
{
    static ZQuickCalcProcessor stub;
    return &stub;
}
