/*
 * Holds the registered appearance in a static pointer and answers font queries from it or from
 * fixed fallbacks. The pointer is looked up on each query, so answers follow a later registration.
 */
#include "IGUIAppearance.h"

#include <QColor>

IGUIAppearance* IGUIAppearance::sAppearance = nullptr;

IGUIAppearance::IGUIAppearance(QObject* parent) : QObject(parent) {}

IGUIAppearance::~IGUIAppearance()
{
    // An older implementation destroyed after a newer one registered must leave the newer pointer
    // in place.
    if (sAppearance == this)
        sAppearance = nullptr;
}

IGUIAppearance* IGUIAppearance::Instance()
{
    return sAppearance;
}

QBrush IGUIAppearance::FallbackBackgroundBrush()
{
    return QBrush(QColor(QStringLiteral("#204e9a")), Qt::SolidPattern);
}

QFont IGUIAppearance::FallbackBaseFont()
{
    // The 12 is a point size, in line with FallbackKeepFontPointSizes() being true.
    return QFont(QStringLiteral("DejaVu Sans"), 12);
}

QFont IGUIAppearance::CurrentBaseFont()
{
    const IGUIAppearance* appearance = Instance();
    return appearance != nullptr ? appearance->GetBaseFont() : FallbackBaseFont();
}

bool IGUIAppearance::CurrentKeepFontPointSizes()
{
    const IGUIAppearance* appearance = Instance();
    return appearance != nullptr ? appearance->GetKeepFontPointSizes() : FallbackKeepFontPointSizes();
}
