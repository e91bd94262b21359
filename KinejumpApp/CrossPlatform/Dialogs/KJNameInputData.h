#pragma once
#include <QObject>
#include <QStringList>

// What the name input's markup asks: whether a name is free. Names compare exactly (case counts).
class KJNameInputData : public QObject
{
    Q_OBJECT
public:
    KJNameInputData(const QStringList& existingNames, QObject* parent);

    Q_INVOKABLE bool CanUseName(const QString& name) const;

private:
    const QStringList mExistingNames;
};
