#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"
#include <QString>

namespace Vorlan
{
// An output was renamed (also raised when the name stayed the same).
class OutputNameChangedEventArgs : public ZEventArgs
{
public:
    explicit OutputNameChangedEventArgs(IOutput* output, const QString& newName = {},
                                        const QString& oldName = {})
        : mOutput(output), mNewName(newName), mOldName(oldName)
    {
    }

    IOutput* GetOutput() const { return mOutput; }
    const QString& GetNewName() const { return mNewName; }
    const QString& GetOldName() const { return mOldName; }

private:
    IOutput* mOutput;
    QString mNewName;
    QString mOldName;
};
} // namespace Vorlan
