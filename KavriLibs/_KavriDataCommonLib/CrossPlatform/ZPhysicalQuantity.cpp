/*
 * Saves a quantity to an XML element and restores it: ZDataValue handles the number, while the
 * unit goes into the Units attribute as an integer code. mValid is not stored, so Open leaves it
 * as it was.
 */
#include "ZPhysicalQuantity.h"
#include "DomUtils.h"
#include <QDomElement>

void ZPhysicalQuantity::Save(QDomElement& element)
{
    ZDataValue::Save(*this, element);
    DomUtils::SetAttribute(element, QStringLiteral("Units"), QString::number(static_cast<int>(mUnit)));
}

void ZPhysicalQuantity::Open(QDomElement& element)
{
    ZDataValue::Open(*this, element);
    bool ok = false;
    const int unit = element.attribute(QStringLiteral("Units")).toInt(&ok);
    // A missing or non-numeric Units attribute becomes unit code 0.
    mUnit = static_cast<ZData::UnitType::Enum>(ok ? unit : 0);
}

QString ZPhysicalQuantity::toString() const
{
    return QString::asprintf("%lf ", GetRealOrNaN()) + ZData::UnitType::toString(mUnit);
}

QString ZPhysicalQuantity::toDebugString() const
{
    return QStringLiteral("{Value: %1, Units: %2}")
        .arg(QString::number(GetRealOrNaN(), 'g', 6))
        .arg(static_cast<int>(mUnit));
}
