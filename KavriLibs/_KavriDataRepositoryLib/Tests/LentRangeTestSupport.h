#pragma once
#include "ZDataValueRunVisitor.h"

#include <gtest/gtest.h>

#include <QVector>

#include <cstring>

namespace KavriTest
{
// The values lent for rows 0 .. count - 1 of a range, row by row, through `lend`, which takes the visitor
// and answers whether it lent them; false also when a row was lent twice, not at all, or outside.
template <typename Lend> bool LentValues(Lend lend, unsigned int count, QVector<ZDataValue>& values)
{
    values = QVector<ZDataValue>(int(count));
    QVector<bool> seen(int(count), false);
    bool each = true;
    const auto visit = [&](unsigned int offset, const ZDataValueRun& run)
    {
        for (unsigned int k = 0; k < run.count; ++k)
        {
            const unsigned int row = offset + k;
            each = each && row < count && !seen[int(row)];
            if (row < count)
            {
                values[int(row)] = run.At(k);
                seen[int(row)] = true;
            }
        }
    };
    const bool lent = lend(ZDataValueRunVisitor(visit));
    return lent && each && !seen.contains(false);
}

// Alike to the bit: attribute words and doubles.
inline void ExpectSameValues(const QVector<ZDataValue>& a, const QVector<ZDataValue>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i)
    {
        const double x = a[i].GetValue();
        const double y = b[i].GetValue();
        EXPECT_TRUE(a[i].GetAttributes() == b[i].GetAttributes() && std::memcmp(&x, &y, sizeof x) == 0)
            << "row " << i << ": " << a[i].GetAttributes() << " " << x << " beside " << b[i].GetAttributes()
            << " " << y;
    }
}
} // namespace KavriTest
