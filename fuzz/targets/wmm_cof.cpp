// Reads the input as a magnetic model coefficient file and, when it is taken, sums the field at a few
// places and years.
#include "WorldMagneticModel.h"

#include <QByteArray>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

int FuzzOne(const uint8_t* data, size_t size)
{
    if (size > INT_MAX)
        return 0;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    WorldMagneticModel model;
    const bool read = model.Parse(bytes).status == WorldMagneticModel::ReadStatus::Ok;
    if (!read && model.MaxDegree() != 0)
        std::abort();
    if (!read || model.MaxDegree() < 1)
        return 0;
    const double places[][3] = {{90, 0, 0}, {-90, 180, 100}, {45, -93, 0}, {0, 0, -1000}, {-33, 721, 1e5}};
    for (const auto& p : places)
    {
        WorldMagneticModel::FieldElements e;
        if (!model.FieldAt(p[0], p[1], p[2], model.Epoch() + 5, e))
            std::abort();
        // Coefficients are bounded, so the sum is a number wherever the field is not zero.
        if (std::isinf(e.total))
            std::abort();
    }
    return 0;
}
