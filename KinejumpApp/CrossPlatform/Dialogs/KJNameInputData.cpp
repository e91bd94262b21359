/*
 * Answers the markup's name check against the names handed over at construction.
 */
#include "KJNameInputData.h"

KJNameInputData::KJNameInputData(const QStringList& existingNames, QObject* parent)
    : QObject(parent), mExistingNames(existingNames)
{
}

bool KJNameInputData::CanUseName(const QString& name) const
{
    return !mExistingNames.contains(name, Qt::CaseSensitive);
}
