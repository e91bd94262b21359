#pragma once
#include <QImage>
#include <QQuickPaintedItem>

class QPainter;

// A picture of the window behind a dialog, drawn under the dialog's overlay. The dialog window is opaque,
// so the dimmed application shows through on every X server, composited or not.
class ZAppDialogBackdrop : public QQuickPaintedItem
{
    Q_OBJECT
public:
    explicit ZAppDialogBackdrop(QQuickItem* parent = nullptr);

    void SetImage(const QImage& image);
    const QImage& GetImage() const { return mImage; }

    void paint(QPainter* painter) override;

private:
    QImage mImage;
};
