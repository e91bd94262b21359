#pragma once
#include "ZDataEnums.h"
#include <QPointF>
#include <QRectF>
#include <QString>

// What a data selector decides without a window: the naming mask, menu texts, the room kept for an icon,
// the part of the label under the pointer and where the pick menu opens.
class ZDataSelectorRules
{
public:
    // The parts of the label a pointer can be over.
    enum Part : int
    {
        NoPart = 0,
        UnitPart = 1,
        MeasurementPart = 2,
        RunPart = 4
    };

    // Frame radius, text inset and the gap beside an icon.
    static constexpr double kFrameRadius = 5.0;
    static constexpr double kTextInset = 4.0;
    static constexpr double kIconGap = 6.0;

    // Conventions above the custom name count as the custom name.
    static ZData::NamingConventionID::Enum EffectiveConvention(ZData::NamingConventionID::Enum convention);

    // Always the selector bit; the name qualifier only beside a convention other than the generic one.
    static ZData::NamingQualifierMask::Enum QualifierMask(bool qualifierVisible,
                                                          ZData::NamingConventionID::Enum convention,
                                                          bool measurementSymbolVisible);

    // A symbol name keeps its unit on its own line; every other name goes on two lines in the
    // multi-line look.
    static bool UnitOnSecondLine(bool multiLineLook, ZData::NamingConventionID::Enum convention);

    // A measurement menu entry: "&" doubled so that it is no mnemonic, joined with its unit.
    static QString MeasurementEntryText(const QString& longName, const QString& unit, bool multiLineLook);

    struct SpaceInputs
    {
        bool iconIsNull = true;
        bool bundleBound = false;
        bool connectedToData = false;
        bool dataSetPicker = false;
        bool horizontal = true;
        bool runSymbolVisible = false;
        bool runNameVisible = false;
        bool channelPicker = false;
        bool unavailableSensor = false;
        double iconWidth = 0.0;
    };
    // The room kept left of the text for the run symbol or the warning icon.
    static double AdjustedSpace(const SpaceInputs& in);

    struct HoverInputs
    {
        QPointF point;
        QRectF bounding;
        QRectF measurement;
        QRectF unit;
        bool unitsShown = false;
        bool channelPicker = false;
        bool unitPicker = false;
        bool dataSetPicker = false;
        bool runNameOrSymbolVisible = false;
    };
    static Part HoveredPart(const HoverInputs& in);

    // Where the menu of a part opens, in item coordinates: below the label, or at its top edge for a
    // vertical item.
    static QPointF MenuAnchor(Part part, const QRectF& unit, const QRectF& bounding, bool vertical);
};
