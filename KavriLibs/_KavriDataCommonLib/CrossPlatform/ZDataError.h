#pragma once
#include <QString>

namespace ZData
{
// Result code of every data operation; 0 is success.
struct DataError
{
    enum Enum : int
    {
        NoError = 0,
        UnitializedStorage = 1,
        InvalidIndex = 2,
        DataIsReadOnly = 3,
        StorageBufferError = 4,
        ValueNotFound = 5,
        InputIndexInvalid = 6,
        InputValueOutOfRange = 7,
        NoDataConnection = 8,
        FileSystemError = 9,
        InvalidOperation = 10,
        UndefinedResult = 11,
        InvalidValue = 12,
        StorageBufferOverflow = 13,
        TransactionIDNotFound = 14
    };

    static const int NameCount = 16;
    static const QString names[NameCount];

    // Bounds-checked view of the table: an unknown code gives an empty text.
    static QString toString(Enum e);
};
} // namespace ZData
