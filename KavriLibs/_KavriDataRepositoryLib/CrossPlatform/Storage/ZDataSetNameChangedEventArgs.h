/*
 * Carries a data set's name to event listeners as its own copy, fixed at construction.
 */
#pragma once
#include "ZEventArgs.h"
#include <QString>

namespace ZData
{
class ZDataSetNameChangedEventArgs : public ZEventArgs
{
public:
    explicit ZDataSetNameChangedEventArgs(const QString& name) : mName(name) {}
    const QString& GetName() const { return mName; }

private:
    QString mName;
};
} // namespace ZData
