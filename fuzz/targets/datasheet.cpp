// A sensor's binary data sheet: parsed, and rendered when it loads.
#include "DataSheet.h"

#include <QDomDocument>

#include <cstddef>
#include <cstdint>

int FuzzOne(const uint8_t* data, size_t size)
{
    // Inputs above 1,048,576 bytes are skipped, which also keeps the cast to int below in range.
    if (size > size_t(1) << 20)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    DataSheet sheet;
    // Saving and searching happen only after a successful load; a rejected sheet ends here.
    if (sheet.Load(bytes))
    {
        QDomDocument document;
        QDomElement sensor = document.createElement(QStringLiteral("Sensor"));
        document.appendChild(sensor);
        sheet.Save(sensor);
        DataSheet::FindMeasurement(sensor, 1);
    }
    return 0;
}
