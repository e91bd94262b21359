#pragma once
#include <QColor>
#include <QImage>
#include <QPair>
#include <QRect>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace KJTest
{
// One digits box as an image shows it: the pixels it covers, where its digits go (its caption stands
// above them) and what counts as the ink of its texts there.
struct DigitsBoxPixels
{
    const QImage& image;
    QRect box;
    QRect digitsArea;
    std::function<bool(const QColor&)> isText;

    // White texts on the screen's blue box.
    static bool IsLight(const QColor& c) { return std::min({c.red(), c.green(), c.blue()}) > 200; }
    // Black texts in the printer colours of the journal's picture.
    static bool IsDark(const QColor& c) { return std::max({c.red(), c.green(), c.blue()}) < 110; }

    // The number of columns from the first to the last that hold text ink in `area`; 0 without ink.
    int InkSpan(const QRect& area) const
    {
        int first = -1;
        int last = -1;
        const QRect inside = area & image.rect();
        for (int x = inside.left(); x <= inside.right(); ++x)
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                if (isText(image.pixelColor(x, y)))
                {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
        return first < 0 ? 0 : last - first + 1;
    }

    int CaptionSpan() const
    {
        return InkSpan(QRect(box.left(), box.top(), box.width(), digitsArea.top() - box.top()));
    }

    // The edges with text ink closer than `clearance` pixels; the outermost two pixels hold the
    // outline.
    QStringList EdgesTouched(int clearance) const
    {
        const int band = clearance - 2;
        const QRect inside = box.adjusted(2, 2, -2, -2);
        const QList<QPair<QString, QRect>> edges{
            {"left", QRect(inside.left(), inside.top(), band, inside.height())},
            {"right", QRect(inside.right() + 1 - band, inside.top(), band, inside.height())},
            {"top", QRect(inside.left(), inside.top(), inside.width(), band)},
            {"bottom", QRect(inside.left(), inside.bottom() + 1 - band, inside.width(), band)}};
        QStringList touched;
        for (const auto& edge : edges)
            if (InkSpan(edge.second) > 0)
                touched << edge.first;
        return touched;
    }

    // The sides along which neither of the outermost two pixels is drawn over a tenth or more of their
    // length, corners aside. The side beside the panel between the boxes shows the panel's frame.
    QStringList SidesWithoutOutline() const
    {
        const auto drawn = [this](const QRect& line)
        {
            const bool across = line.width() > line.height();
            const int length = across ? line.width() : line.height();
            int marked = 0;
            for (int i = 0; i < length; ++i)
            {
                bool any = false;
                for (int j = 0; j < 2; ++j)
                {
                    const QPoint at = across ? QPoint(line.left() + i, line.top() + j)
                                             : QPoint(line.left() + j, line.top() + i);
                    any = any || (image.rect().contains(at) && qGray(image.pixel(at)) < 160);
                }
                marked += any ? 1 : 0;
            }
            return marked >= 0.9 * length;
        };
        const QRect inside = box.adjusted(4, 4, -4, -4);
        const QList<QPair<QString, QRect>> sides{
            {"left", QRect(box.left(), inside.top(), 2, inside.height())},
            {"right", QRect(box.right() - 1, inside.top(), 2, inside.height())},
            {"top", QRect(inside.left(), box.top(), inside.width(), 2)},
            {"bottom", QRect(inside.left(), box.bottom() - 1, inside.width(), 2)}};
        QStringList missing;
        for (const auto& side : sides)
            if (!drawn(side.second))
                missing << side.first;
        return missing;
    }
};
} // namespace KJTest
