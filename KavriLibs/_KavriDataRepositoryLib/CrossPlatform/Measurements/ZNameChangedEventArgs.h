#pragma once
#include "ZEventArgs.h"
#include <QString>

namespace ZData
{
// The long, short, symbol or measurement name of a source changed; kind 1 short, 2 long, 3 symbol, 4
// measurement name.
class ZNameChangedEventArgs : public ZEventArgs
{
public:
    ZNameChangedEventArgs(const QString& oldName, const QString& newName, int nameKind)
        : mOldName(oldName), mNewName(newName), mNameKind(nameKind)
    {
    }
    const QString& GetOldName() const { return mOldName; }
    const QString& GetNewName() const { return mNewName; }
    int GetNameKind() const { return mNameKind; }
    void SetOldName(const QString& value) { mOldName = value; }
    void SetNewName(const QString& value) { mNewName = value; }
    void SetNameKind(int value) { mNameKind = value; }

private:
    QString mOldName;
    QString mNewName;
    int mNameKind;
};
} // namespace ZData
