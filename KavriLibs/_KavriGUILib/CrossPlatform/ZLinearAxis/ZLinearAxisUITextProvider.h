#pragma once
#include <QString>

// The axis' undo texts, used as they stand.
class ZLinearAxisUITextProvider
{
public:
    virtual ~ZLinearAxisUITextProvider() = default;

    virtual QString GetTranslateText() const { return QStringLiteral("ZLA Axis Translate"); }
    virtual QString GetScaleText() const { return QStringLiteral("ZLA Axis Scale"); }
};
