/*
 * Abstract base for displays that show one game plot area. Derived classes supply the widget, the
 * owner, the layout and the plot area object itself, while this class drives them from
 * CreatePlotArea and SetPlotArea. Because those steps call pure virtual methods, they can run only
 * once construction has reached the derived class.
 */
#pragma once
#include "IDataBundleOwner.h"

#include <QFont>
#include <QRectF>

class IPlotAreaOwner;
class KJPlotArea;
class QGraphicsWidget;
namespace ZData
{
class IDataBundle2D;
}

// A display that owns one game plot area and the two-input bundle its independent axis starts from.
class KJPlotAreaDisplay : public ZData::IDataBundleOwner
{
public:
    KJPlotAreaDisplay();
    ~KJPlotAreaDisplay() override;
    // The destructor deletes the plot area and releases the bundle, so a copy would do both a
    // second time.
    KJPlotAreaDisplay(const KJPlotAreaDisplay&) = delete;
    KJPlotAreaDisplay& operator=(const KJPlotAreaDisplay&) = delete;

    QString GetBundleOwnerDescription() override { return QStringLiteral("KJPlotAreaDisplay"); }
    bool AllowsOffsetAdapter() override { return false; }
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return false;
    }

    virtual QGraphicsWidget* GetDisplayWidget() = 0;
    virtual IPlotAreaOwner* GetPlotAreaOwner() = 0;
    virtual QRectF GetDisplayRect() = 0;
    virtual QGraphicsWidget* GetDisplayFocusWidget() = 0;
    // Must return a non-null object allocated with new, since the display's destructor deletes it.
    virtual KJPlotArea* CreatePlotAreaObject(QGraphicsWidget* parent, IPlotAreaOwner* owner,
                                             ZData::IDataBundle2D* bundle, bool withRenderSet) = 0;
    // Runs three times during one CreatePlotArea, twice inside SetPlotArea and once after it, so
    // it must tolerate repetition.
    virtual void UpdateLayout() = 0;
    virtual void OnDisplayShown() = 0;
    virtual void CreateDisplayBundle();
    virtual void SetBaseFont(const QFont& font);

    KJPlotArea* GetPlotArea() const { return mPlotArea; }
    ZData::IDataBundle2D* GetDisplayBundle() const { return mBundle; }
    const QFont& GetBaseFont() const { return mBaseFont; }

protected:
    void CreatePlotArea(bool withRenderSet);
    bool SetPlotArea(KJPlotArea* plotArea);

    KJPlotArea* mPlotArea = nullptr;
    // Null when the repository was absent or did not deliver a two-input bundle.
    ZData::IDataBundle2D* mBundle = nullptr;
    int mLeftReservedWidth = 0;
    int mRightReservedWidth = 0;
    QFont mBaseFont;
};
