#pragma once
#include <QString>

// The trace renderer's own texts, used as they stand: statistics labels and annotation formats.
class ZTwoDimensionDataRendererUITextProvider
{
public:
    virtual ~ZTwoDimensionDataRendererUITextProvider() = default;

    virtual QString GetMinimumLabel() const { return QStringLiteral("ZTDDR Minimum"); }
    virtual QString GetMaximumLabel() const { return QStringLiteral("ZTDDR Maximum"); }
    virtual QString GetMeanLabel() const { return QStringLiteral("ZTDDR Mean"); }
    virtual QString GetStandardDeviationLabel() const { return QStringLiteral("ZTDDR Standard Deviation"); }
    // %1 label, %2 value, %3 unit.
    virtual QString GetAnnotationFormatWithUnit() const { return QStringLiteral("ZTDDR %1: %2 %3"); }
    virtual QString GetAnnotationFormat() const { return QStringLiteral("ZTDDR %1: %2"); }
};
