#pragma once
#include "ZCalcTransactionInfo.h"

// The record a change asks when its caller gave none (the smoothed-measurement service changes a span that
// way, the data-source binding reports new values that way): an ordinary completed edit, no reversal, no
// rename pending. What it records is dropped with it.
class ZCalcDefaultTransaction
{
public:
    explicit ZCalcDefaultTransaction(ZCalcParserLib::ICalculationTransactionInfo* given)
        : mRecord(given ? given : &mLocal)
    {
    }
    ZCalcDefaultTransaction(const ZCalcDefaultTransaction&) = delete;
    ZCalcDefaultTransaction& operator=(const ZCalcDefaultTransaction&) = delete;

    ZCalcParserLib::ICalculationTransactionInfo* operator->() const { return mRecord; }
    ZCalcParserLib::ICalculationTransactionInfo* Get() const { return mRecord; }

private:
    ZCalcTransactionInfo mLocal{ZCalcParserLib::EditBehavior};
    ZCalcParserLib::ICalculationTransactionInfo* mRecord;
};
