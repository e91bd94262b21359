#pragma once
#include <QFrame>
#include <QMenu>
#include <QPoint>
#include <QRect>

// The pop-up menu of tool buttons and pickers: a frameless menu on a translucent background that can
// show a small triangle pointing at the widget that opened it.
class ZMenu : public QMenu
{
    Q_OBJECT
public:
    // The pointer: a frameless tool window of its own, drawn as a triangle that merges into the menu.
    class Triangle : public QFrame
    {
    public:
        explicit Triangle(QWidget* parent);

        // 0 points up, 1 down.
        int GetPointsDown() const { return mPointsDown; }
        void SetPointsDown(int pointsDown) { mPointsDown = pointsDown; }

    protected:
        void paintEvent(QPaintEvent* event) override;

    private:
        int mPointsDown = 0;
    };

    // Where the pointer goes for a menu at `menu` and an anchor whose top-left and bottom-right pixels
    // lie at the global points p1 and p2: false when the anchor overlaps the menu vertically (no pointer).
    static bool PlacePointer(const QRect& menu, const QPoint& p1, const QPoint& p2, QRect& geometry,
                             int& pointsDown);

    explicit ZMenu(QWidget* parent = nullptr);

    Triangle* GetTriangle() const { return mTriangle; }
    bool GetShowPointer() const { return mShowPointer; }
    void SetShowPointer(bool show) { mShowPointer = show; }

    // Swallows presses and releases off every action, and every double click.
    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void UpdatePointer();

    Triangle* mTriangle;
    bool mShowPointer = false;
};
