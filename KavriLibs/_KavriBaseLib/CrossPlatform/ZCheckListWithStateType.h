#pragma once

#include <QMap>
#include <QStringList>

// A list of named entries that can be checked, with an overall flag and an integer its users keep with it.
class ZCheckListWithStateType
{
public:
    ZCheckListWithStateType() = default;
    ZCheckListWithStateType(const ZCheckListWithStateType& other) = default;
    ZCheckListWithStateType& operator=(const ZCheckListWithStateType& other);

    QStringList mNames;
    QMap<int, bool> mStates;
    bool mEnabled = false;
    int mValue = -1;
};
