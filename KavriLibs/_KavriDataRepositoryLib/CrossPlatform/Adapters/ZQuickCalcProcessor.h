#pragma once
#include "ZDataValue.h"

// One function of a single value and its inverse, chosen by the quick-calculation type. This base is the
// stub used for an unknown type: it changes nothing and answers 12 (InvalidValue).
class ZQuickCalcProcessor
{
public:
    virtual ~ZQuickCalcProcessor() = default;

    // 1 to 7 for the real processors, 0xFFFFFFFF for the stub.
    virtual unsigned int GetQuickCalcType() const { return 0xFFFFFFFFu; }
    // Each answers a ZData::DataError and changes the value in place.
    virtual unsigned int ProcessData(ZDataValue& value) const;
    virtual unsigned int ProcessInverseData(ZDataValue& value) const;

    // The one stub shared by every adapter without a valid type; never deleted.
    static ZQuickCalcProcessor* GetStub();

protected:
    // Empty, imaginary, NaN and flagged-invalid values are left as they are.
    static bool IsProcessable(const ZDataValue& value) { return value.IsValidNumber(); }
    // As above, but values of the other kind are processed too.
    static bool IsProcessableOrImaginary(const ZDataValue& value)
    {
        return value.IsValidNumber() || value.IsImaginary();
    }
};
