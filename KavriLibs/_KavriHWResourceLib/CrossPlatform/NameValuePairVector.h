#pragma once
#include <QString>
#include <QVector>

struct NameValuePair
{
    QString name;
    int value = 0;
};

// An ordered list of (name, number) pairs, as the catalogue and the interfaces hand out sensor lists.
class NameValuePairVector : public QVector<NameValuePair>
{
public:
    void AddItem(const QString& name, int value) { append(NameValuePair{name, value}); }
};
