/*
 * Builds and compares sample addresses.
 */
#include "ZDataAddress.h"
#include "ZDataIdentifiers.h"

// The row keeps its initial -1, so a default address names neither column nor row.
ZData::ZDataAddress::ZDataAddress()
    : mToken(ZData::NullDataSourceID, ZData::NullSetID, ZData::DataSourceType::Undefined,
             ZData::UnitType::None)
{
}

ZData::ZDataAddress::ZDataAddress(const ZDataToken& token, int row) : mToken(token), mRow(row) {}

bool ZData::ZDataAddress::operator==(const ZDataAddress& other) const
{
    // Equal rows of different columns are different addresses.
    return mRow == other.mRow && mToken == other.mToken;
}
