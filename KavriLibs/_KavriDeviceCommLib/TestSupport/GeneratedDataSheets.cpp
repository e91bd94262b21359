/*
 * Looks up packed data sheets by name in a table compiled in from datasheets.inc. The search is
 * linear and returns a deep copy, so callers may change the bytes without touching the table.
 */
#include "GeneratedDataSheets.h"

#include <QLatin1String>
#include <gtest/gtest.h>

#include <vector>

namespace KavriTest
{
namespace
{
struct GeneratedSheet
{
    const char* name;
    std::vector<unsigned char> bytes;
};

const GeneratedSheet kSheets[] = {
#include "datasheets.inc"
};
} // namespace

QByteArray GeneratedDataSheet(const char* name)
{
    for (const GeneratedSheet& sheet : kSheets)
    {
        if (QLatin1String(sheet.name) == QLatin1String(name))
            return QByteArray(reinterpret_cast<const char*>(sheet.bytes.data()), int(sheet.bytes.size()));
    }
    ADD_FAILURE() << "no generated sheet " << name;
    return QByteArray();
}
} // namespace KavriTest
