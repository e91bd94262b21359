#pragma once

#include <QString>

// Attribute names several caches write into a document, spelt once so they stay alike.
const QString kCountAttr = QStringLiteral("CacheDataCount");
const QString kDataSizeAttr = QStringLiteral("DataCacheDataSize");
const QString kEpsilonAttr = QStringLiteral("CacheEpsilon");
