/*
 * Fits an element's font to its bounds in two stages. One measurement gives a scale and from it an
 * estimated pixel size; then single-pixel steps up or down correct the estimate, since text
 * doesn't grow exactly in proportion to its font size.
 */
#include "ZTextFontScalerFunctor.h"

#include "QFontHelper.h"
#include "ZTextElement.h"

#include <QFontInfo>
#include <algorithm>
#include <cmath>

ZTextFontScalerFunctor::ZTextFontScalerFunctor(ZTextElement* element) : mElement(element) {}

void ZTextFontScalerFunctor::operator()(const QString& text, int flags)
{
    if (text.isEmpty() || mElement == nullptr)
        return;
    // Against the whole bounds, margin included.
    const QRectF bounds(QPointF(0, 0), mElement->size());
    auto measure = [&](const QFont& font)
    { return QFontHelper::MeasureTextContentBounds(font, text, 0, text.size(), flags, bounds); };
    auto fits = [&](const QFont& font) { return bounds.contains(measure(font)); };
    auto limit = [this](int size) { return std::clamp(size, mSmallestPixelSize, mLargestPixelSize); };

    const QFont current = mElement->font();
    const QRectF measured = measure(current);
    // The tighter direction decides: bounds of 200 by 40 around a text of 100 by 10 give min(2, 4)
    // = 2.
    const float scale = std::min(float(bounds.width()) / float(measured.width()),
                                 float(bounds.height()) / float(measured.height()));
    // Within 0.004 of a perfect fit the font stays untouched.
    if (scale - 0.004f < 1.0f && scale + 0.004f > 1.0f)
        return;

    QFont font = current;
    // A font given in points has no pixel size of its own: the one it resolves to stands in.
    const int currentPixels = current.pixelSize() > 0 ? current.pixelSize() : QFontInfo(current).pixelSize();
    float estimate = scale * float(currentPixels);
    // Zero divided by zero gives NaN, which clamp would let through to the int conversion.
    if (std::isnan(estimate))
        estimate = float(currentPixels);
    int size = int(std::clamp(estimate, float(mSmallestPixelSize), float(mLargestPixelSize)));
    font.setPixelSize(size);

    if (fits(font))
    {
        // At the largest size limit returns `size` itself, which ends the loop.
        for (int next = limit(size + 1); next != size; next = limit(size + 1))
        {
            font.setPixelSize(next);
            if (!fits(font))
                break;
            size = next;
        }
    }
    else
    {
        for (int next = limit(size - 1); next != size; next = limit(size - 1))
        {
            // Taken before the test, so a text that fits at no size ends at the smallest.
            size = next;
            font.setPixelSize(size);
            if (fits(font))
                break;
        }
    }
    font.setPixelSize(size);
    mElement->setFont(font);
}
