#include "FuzzTarget.h"
#include "StorageExercise.h"

#include "ZDataCache.h"
#include "ZReferenceCache.h"
#include "ZStringCache.h"

#include <QDir>

#include <cstring>
#include <memory>

// A block file of arbitrary bytes: the first byte chooses the storage kind, the next four the record
// count the document claims ("DataCacheDataSize"), the rest is the file.
int FuzzOne(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    KavriFuzz::WriteSampleBlockFiles();
    quint32 count = 0;
    std::memcpy(&count, data + 1, sizeof count);
    const QString relative = QStringLiteral("data/Z_0000000f_6.tmp");
    KavriFuzz::WriteFile(KavriFuzz::StagingFolder() + QLatin1Char('/') + relative,
                         QByteArray(reinterpret_cast<const char*>(data + 5), int(size - 5)));

    std::unique_ptr<ZStorageCacheBase> storage;
    switch (data[0] % 3)
    {
    case 0:
        storage = std::make_unique<ZDataCache>(false);
        break;
    case 1:
        storage = std::make_unique<ZStringCache>(false);
        break;
    default:
        storage = std::make_unique<ZReferenceCache>(nullptr);
        break;
    }
    QDomDocument doc;
    QDomElement element = doc.createElement(QStringLiteral("DependentStorageElement"));
    element.setAttribute(QStringLiteral("FileName"), relative);
    element.setAttribute(QStringLiteral("DataCacheDataSize"), QString::number(count));
    storage->Open(element);
    KavriFuzz::ExerciseStorage(*storage, doc);
    storage.reset();
    KavriFuzz::CheckOutsideUntouched();
    return 0;
}
