/*
 * Stands in for the application's appearance in tests: the constructor registers the object in
 * sAppearance, brushes and pens are plain black, gradients are default ones, and the font scale
 * and point-size rule come from the test.
 */
#pragma once
#include "IGUIAppearance.h"

namespace KavriTest
{
// A registered appearance with the font scale and the pasted-font rule a test asks for; registered while
// it lives.
class TestAppearance : public IGUIAppearance
{
public:
    explicit TestAppearance(double fontScale, bool keepFontPointSizes = true)
        : mFontScale(fontScale), mKeepFontPointSizes(keepFontPointSizes)
    {
        sAppearance = this;
    }

    QBrush GetBackgroundBrush() const override { return QBrush(Qt::black); }
    QPen GetDataSelectorPen() const override { return QPen(Qt::black); }
    QLinearGradient GetDataSelectorGradient() const override { return QLinearGradient(); }
    QLinearGradient GetDataSelectorActiveGradient() const override { return QLinearGradient(); }
    QFont GetBaseFont() const override { return FallbackBaseFont(); }
    bool GetKeepFontPointSizes() const override { return mKeepFontPointSizes; }
    double GetFontScaleFactor() const override { return mFontScale; }
    // Only passes the request on as a signal; nothing is stored, so the brushes and pens stay the
    // same afterwards.
    void SetColorAppearance(bool isPrinterFriendly) override
    {
        emit UpdateColorAppearance(isPrinterFriendly);
    }

private:
    double mFontScale;
    bool mKeepFontPointSizes;
};
} // namespace KavriTest
