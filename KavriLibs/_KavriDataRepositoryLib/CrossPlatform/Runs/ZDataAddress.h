#pragma once
#include "ZDataToken.h"

namespace ZData
{
// One sample of one column: the column's token and a row; row -1 means no row.
class ZDataAddress
{
public:
    ZDataAddress();
    ZDataAddress(const ZDataToken& token, int row);

    const ZDataToken& GetDataToken() const { return mToken; }
    void SetDataToken(const ZDataToken& token) { mToken = token; }
    int GetRowIndex() const { return mRow; }
    void SetRowIndex(int row) { mRow = row; }

    bool operator==(const ZDataAddress& other) const;
    bool operator!=(const ZDataAddress& other) const { return !(*this == other); }

private:
    ZDataToken mToken;
    int mRow = -1;
};
} // namespace ZData
