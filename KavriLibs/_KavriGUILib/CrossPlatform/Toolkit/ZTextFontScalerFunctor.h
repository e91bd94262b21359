#pragma once
#include <QString>

class ZTextElement;

// Finds the largest whole pixel size, within [1, 500], at which a text fits a text element's bounds, and
// gives the element that font. The search starts from the size the measured text scales to.
class ZTextFontScalerFunctor
{
public:
    static constexpr int kSmallestPixelSize = 1;
    static constexpr int kLargestPixelSize = 500;

    explicit ZTextFontScalerFunctor(ZTextElement* element);

    void operator()(const QString& text, int flags);

private:
    ZTextElement* mElement;
    int mSmallestPixelSize = kSmallestPixelSize;
    int mLargestPixelSize = kLargestPixelSize;
};
