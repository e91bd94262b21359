#pragma once
#include <QFont>

// The plot area's base font and whether it shows its horizontal axis.
class ZPlotAreaAppearanceControl
{
public:
    virtual ~ZPlotAreaAppearanceControl() = default;

    virtual void SetShowIndependentAxis(bool show) = 0;
    virtual bool GetShowIndependentAxis() const { return mShowIndependentAxis; }
    // Stores the font, then passes it on.
    virtual void SetBaseFont(const QFont& font)
    {
        mAppearanceBaseFont = font;
        OnBaseFontChanged();
    }
    const QFont& GetAppearanceBaseFont() const { return mAppearanceBaseFont; }
    virtual void OnBaseFontChanged() = 0;

protected:
    QFont mAppearanceBaseFont;
    bool mShowIndependentAxis = true;
};
