#pragma once
#include "ZDataSet.h"
#include "ZDataValue.h"
#include "ZUnitManager.h"

#include <QDomDocument>
#include <QString>
#include <vector>

namespace KavriTest
{
const auto SnapshotMeters = static_cast<ZData::UnitType::Enum>(1280);
const auto SnapshotCentimeters = static_cast<ZData::UnitType::Enum>(1281);

// A unit catalogue of metres and centimetres (group 5); true when it loaded.
inline bool LoadSnapshotLengthUnits()
{
    QDomDocument doc;
    if (!doc.setContent(QStringLiteral("<Catalog><Units><UnitGroup ID=\"5\">"
                                       "<Unit ID=\"0\" Tag=\"m\" Scale=\"1\" Offset=\"0\"/>"
                                       "<Unit ID=\"1\" Tag=\"cm\" Scale=\"100\" Offset=\"0\"/>"
                                       "</UnitGroup></Units></Catalog>")))
        return false;
    ZUnitManager::Reset();
    ZUnitManager::Initialize(doc.documentElement());
    return true;
}

// One column of a stored data set, empty values as NaN; nothing for no set.
inline std::vector<double> StoredColumn(const ZDataSet* set, bool independent)
{
    std::vector<double> out;
    for (unsigned int i = 0; set != nullptr && i < set->GetDataSize(); ++i)
    {
        ZDataValue v;
        if (independent)
            set->GetIndependentValueAtIndex(i, v);
        else
            set->GetDataAtIndex(i, v);
        out.push_back(v.GetRealOrNaN());
    }
    return out;
}
} // namespace KavriTest
