// Reads the input as a localized catalogue string file and looks up the keys it defines.
#include "ZHWResourceInfo.h"
#include <QByteArray>
#include <climits>
#include <cstddef>
#include <cstdint>

int FuzzOne(const uint8_t* data, size_t size)
{
    if (size > INT_MAX)
        return 0;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    ZHWResourceInfo* info = ZHWResourceInfo::Instance();
    info->ReadStringFile(bytes);
    // Every piece of the input between line breaks and "=" signs is tried as a key of every section.
    const QString text = QString::fromUtf8(bytes);
    int tried = 0;
    for (const QString& piece : text.split(QRegExp(QStringLiteral("[\\r\\n=]")), Qt::SkipEmptyParts))
    {
        if (++tried > 64)
            break;
        info->GetLocalizedSensorName(piece);
        info->GetLocalizedSensorMeasurementName(piece);
        info->GetLocalizedMeasurementSymbolName(piece);
        info->GetLocalizedDescription(piece);
        info->GetLocalizedGenericMeasurementName(piece);
        info->GetLocalizedInterfaceName(piece);
    }
    ZHWResourceInfo::FreeInstance();
    return 0;
}
