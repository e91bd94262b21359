// The balance's answer lines: collected from the line and read as a weight with its unit.
#include "BalanceDriver.h"
#include "FuzzTarget.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>

int FuzzOne(const uint8_t* data, size_t size)
{
    KavriFuzz::EnsureApplication();
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    {
        BalanceDriver driver;
        driver.OnRecvData(bytes.constData(), bytes.size());
    }
    int read = 0;
    for (const QByteArray& line : bytes.split('\n'))
    {
        double grams = 0.0;
        if (BalanceDriver::ParseValue(QString::fromUtf8(line.left(BalanceDriver::kLineCapacity)), grams) &&
            std::isnan(grams))
            ++read;
    }
    return read;
}
