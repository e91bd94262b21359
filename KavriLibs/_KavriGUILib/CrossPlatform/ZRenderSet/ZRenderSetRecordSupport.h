#pragma once
#include "ZLinearScaleValuesStateControls.h"

#include <QList>
#include <QString>

class ZDataToken;
class ZRenderSet;
class ZTwoDimensionDataRender;

// What the render set's undo records share: the axes' scale states around a change, the release of
// renderers a record still holds when it goes, and the wording of adding and removing data.
class ZRenderSetRecordSupport
{
public:
    // The scale states of the render set's dependent axis and of its plot's independent axis; an axis
    // that is gone is neither captured nor applied.
    class ScaleStates
    {
    public:
        void Capture(const ZRenderSet& renderSet);
        // Independent first, then dependent.
        void Apply(const ZRenderSet& renderSet);

    private:
        bool mHasDependent = false;
        bool mHasIndependent = false;
        ZLinearScaleValuesStateControls mDependent;
        ZLinearScaleValuesStateControls mIndependent;
    };

    // Owners cleared first, so that no one is told of a renderer its holder deletes.
    static void DeleteRenderers(QList<ZTwoDimensionDataRender*>& renderers);

    // One data set: the "ONLY" text with that set named (by its name, or by its identifier in braces);
    // a known measurement: the text with its number of data sets; otherwise the plain text.
    static QString DescribeData(const QString& oneSetText, const QString& setsText, const QString& plainText,
                                const ZDataToken& token, const QString& name, bool setByIdentifier);
};
