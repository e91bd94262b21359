/*
 * Answers layout, naming and hit-test questions for a selector label from the arguments alone. No
 * state is kept between calls, so they can come in any order. The Part that HoveredPart returns is
 * the kind of value MenuAnchor takes to choose its rectangle.
 */
#include "ZDataSelectorRules.h"
#include "QStringHelper.h"
#include <algorithm>
#include <cmath>

ZData::NamingConventionID::Enum
ZDataSelectorRules::EffectiveConvention(ZData::NamingConventionID::Enum convention)
{
    // Values below the generic name also become the custom name, so the result stays within the
    // two bounds.
    if (convention > ZData::NamingConventionID::CustomName ||
        convention < ZData::NamingConventionID::GenericName)
        return ZData::NamingConventionID::CustomName;
    return convention;
}

ZData::NamingQualifierMask::Enum ZDataSelectorRules::QualifierMask(bool qualifierVisible,
                                                                   ZData::NamingConventionID::Enum convention,
                                                                   bool measurementSymbolVisible)
{
    unsigned int mask = ZData::NamingQualifierMask::DataSelector;
    if (qualifierVisible && convention != ZData::NamingConventionID::GenericName)
        mask |= ZData::NamingQualifierMask::NameQualifier;
    if (measurementSymbolVisible)
        mask |= ZData::NamingQualifierMask::MeasurementSymbol;
    return static_cast<ZData::NamingQualifierMask::Enum>(mask);
}

bool ZDataSelectorRules::UnitOnSecondLine(bool multiLineLook, ZData::NamingConventionID::Enum convention)
{
    return multiLineLook && convention != ZData::NamingConventionID::SymbolName;
}

QString ZDataSelectorRules::MeasurementEntryText(const QString& longName, const QString& unit,
                                                 bool multiLineLook)
{
    QString text = longName;
    // Done before the join, so only the name is escaped: "R&D" becomes "R&&D", while the unit is
    // passed on as given.
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return QStringHelper::BuildMeasurementUnitName(text, unit, multiLineLook, false);
}

double ZDataSelectorRules::AdjustedSpace(const SpaceInputs& in)
{
    if (in.iconIsNull || !in.bundleBound)
        return 0.0;
    // This case returns on its own, so such a picker never reserves room for the unavailable
    // sensor.
    if (in.connectedToData && in.dataSetPicker && in.horizontal)
    {
        if (!in.runSymbolVisible)
            return 0.0;
        // The gap only separates icon and name: a width of 16 gives 22 with the name, 16 without.
        return in.runNameVisible ? in.iconWidth + kIconGap : in.iconWidth;
    }
    return in.channelPicker && in.unavailableSensor ? in.iconWidth + kIconGap : 0.0;
}

ZDataSelectorRules::Part ZDataSelectorRules::HoveredPart(const HoverInputs& in)
{
    // Without units the whole label counts as the measurement, which leaves a channel picker no
    // run part.
    if (!in.unitsShown && in.bounding.contains(in.point) && in.channelPicker)
        return MeasurementPart;
    // Tested before the measurement, so the unit wins where the two rectangles overlap.
    if (in.unit.contains(in.point) && in.unitPicker && in.unitsShown)
        return UnitPart;
    if (in.measurement.contains(in.point) && in.channelPicker)
        return MeasurementPart;
    if (in.bounding.contains(in.point) && in.dataSetPicker && in.runNameOrSymbolVisible)
        return RunPart;
    return NoPart;
}

QPointF ZDataSelectorRules::MenuAnchor(Part part, const QRectF& unit, const QRectF& bounding, bool vertical)
{
    const QRectF& rect = part == UnitPart ? unit : bounding;
    // Only the label's left edge is truncated and kept from going negative: 12.7 gives 12, -3.5
    // gives 0.
    QPointF anchor = part == UnitPart ? unit.topLeft()
                                      : QPointF(std::max(0.0, std::trunc(bounding.left())), bounding.top());
    if (!vertical)
        anchor.ry() += rect.height();
    return anchor;
}
