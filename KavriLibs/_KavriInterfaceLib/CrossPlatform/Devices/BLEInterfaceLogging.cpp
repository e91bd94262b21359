#include "BLEInterface.h"

bool BLEInterface::StartDataLogging(const QVector<double>&, bool)
{
    return false;
}

bool BLEInterface::ExportLoggedData(bool)
{
    return false;
}

bool BLEInterface::DeleteLoggedData()
{
    return false;
}

qint64 BLEInterface::GetLoggingTimeStamp()
{
    return 0;
}

bool BLEInterface::HasLoggingSupport() const
{
    return false;
}

double BLEInterface::GetLoggingDuration()
{
    return 0.0;
}

double BLEInterface::GetLoggingDuration(const QVector<double>&)
{
    return 0.0;
}
