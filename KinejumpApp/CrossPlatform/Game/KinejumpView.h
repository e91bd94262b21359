#pragma once
#include "ExperimentUID.h"
#include "IKJGameScreen.h"
#include "KJProfile.h"
#include "ZViewSceneTransformer.h"

#include <QGraphicsView>
#include <QPointer>

#include <functional>

class KJCountDownClock;
class KJDataDigits;
class KJLineGraph;
class QGraphicsPixmapItem;
class QPainter;
class QGraphicsRectItem;
class QGraphicsScene;

// The game screen: a white panel behind the graph, the measured value and the score in the bottom
// corners, the logo panel between them and the count-down over the graph. The whole scene is scaled
// into the window; the view takes no input of its own.
class KinejumpView : public QGraphicsView, public ZViewSceneTransformer, public IKJGameScreen
{
    Q_OBJECT
public:
    static constexpr const char* LogoImage = ":/Resources/Images/KinejumpLogo.png";
    static const QColor SceneColorWithoutAppearance;
    static const QColor PanelFrameColor;
    static constexpr int CaptionWeight = 75;
    static constexpr int CaptionPoints = 18;

    explicit KinejumpView(QWidget* parent = nullptr);
    ~KinejumpView() override;

    // Builds the scene's items for the view's size; the items of an earlier build go first.
    void BuildGameScene() override;
    void ClearGameScene() override;
    void ShowProfile(const KJProfile& profile, const ExperimentUID& scoreId,
                     const ExperimentUID& dataSetId) override;
    void ResizeScene(const QSizeF& size, bool rescale);
    // The whole scene laid out for `size` and drawn into a pixmap of that size, then laid out again for
    // the screen; `drawOver` paints over it while the scene still has the pixmap's layout.
    QPixmap RenderScene(const QSize& size, const std::function<void(QPainter&)>& drawOver = {});
    // The journal's picture of the game: the scene in printer colours with `caption` (when not empty)
    // over the graph.
    QPixmap RenderSnapshot(const QSize& size, const QString& caption,
                           const std::function<void(QPainter&)>& drawOver = {});
    QPointF GetCaptionPosition() const;

    QGraphicsScene* GetScene() const { return mScene; }
    QGraphicsRectItem* GetBackgroundPanel() const { return mBackground; }
    KJDataDigits* GetScoreDigits() const { return mScoreDigits; }
    KJDataDigits* GetMeasuredDigits() const { return mMeasuredDigits; }
    KJLineGraph* GetGraph() const { return mGraph; }
    QGraphicsPixmapItem* GetLogo() const { return mLogo; }
    QGraphicsRectItem* GetMiddlePanel() const { return mMiddlePanel; }
    KJCountDownClock* GetCountDownClock() const { return mClock; }

signals:
    void ProfileChanged(const KJProfile& profile);

public slots:
    void SlotUpdateColorAppearance(bool isPrinterFriendly);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceMiddlePanel();
    // The graph's axes move up out of the part of it that the boxes and the panel cover.
    void UncoverGraphAxes();
    void PlaceLogo(double centreY);

    QGraphicsScene* mScene = nullptr;
    QGraphicsRectItem* mBackground = nullptr;
    KJDataDigits* mScoreDigits = nullptr;
    KJDataDigits* mMeasuredDigits = nullptr;
    KJLineGraph* mGraph = nullptr;
    QGraphicsPixmapItem* mLogo = nullptr;
    QGraphicsRectItem* mMiddlePanel = nullptr;
    KJCountDownClock* mClock = nullptr;
};
