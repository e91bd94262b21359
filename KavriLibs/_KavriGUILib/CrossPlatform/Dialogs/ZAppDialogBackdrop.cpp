#include "ZAppDialogBackdrop.h"

#include <QPainter>

ZAppDialogBackdrop::ZAppDialogBackdrop(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setOpaquePainting(true);
    setFillColor(Qt::black);
}

void ZAppDialogBackdrop::SetImage(const QImage& image)
{
    mImage = image;
    update();
}

void ZAppDialogBackdrop::paint(QPainter* painter)
{
    if (mImage.isNull())
        return;
    // The picture has the window's logical size; its pixel ratio gives the sharp copy on high-DPI screens.
    const QSizeF logical = QSizeF(mImage.size()) / mImage.devicePixelRatio();
    painter->drawImage(QRectF(QPointF(0, 0), logical), mImage);
}
