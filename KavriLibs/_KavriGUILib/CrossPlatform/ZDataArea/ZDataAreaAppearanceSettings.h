#pragma once
#include <QColor>
#include <QDomElement>
#include <QString>

// How a data area looks: gridline, origin-line and focus-frame colours, a common opacity and which
// divisions and lines are drawn. Saved as one element inside the plot area's element.
class ZDataAreaAppearanceSettings
{
public:
    static const QString ElementName;

    ZDataAreaAppearanceSettings();
    virtual ~ZDataAreaAppearanceSettings() = default;

    virtual void SaveAttributes(QDomElement& parent);
    // Reads the parent's first settings element; without one nothing changes.
    virtual void RestoreAttributes(QDomElement& parent);

    virtual void SetMajorGridColor(const QColor& color) { mMajorGridColor = color; }
    virtual QColor GetMajorGridColor() const { return mMajorGridColor; }
    virtual void SetMinorGridColor(const QColor& color) { mMinorGridColor = color; }
    virtual QColor GetMinorGridColor() const { return mMinorGridColor; }
    virtual void SetOriginColor(const QColor& color) { mOriginColor = color; }
    virtual QColor GetOriginColor() const { return mOriginColor; }
    virtual void SetBorderColor(const QColor& color) { mBorderColor = color; }
    virtual QColor GetBorderColor() const { return mBorderColor; }
    virtual void OnShowMajorDivisionsChanged() {}
    virtual void SetShowMajorDivisions(bool show)
    {
        mShowMajorDivisions = show;
        OnShowMajorDivisionsChanged();
    }
    virtual bool GetShowMajorDivisions() const { return mShowMajorDivisions; }
    virtual void SetShowMinorDivisions(bool show)
    {
        mShowMinorDivisions = show;
        OnShowMinorDivisionsChanged();
    }
    virtual bool GetShowMinorDivisions() const { return mShowMinorDivisions; }
    virtual void OnShowMinorDivisionsChanged() {}
    virtual void SetShowBorder(bool show) { mShowBorder = show; }
    virtual bool GetShowBorder() const { return mShowBorder; }
    virtual void SetUseOpacity(bool use) { mUseOpacity = use; }
    virtual bool GetUseOpacity() const { return mUseOpacity; }
    // Alpha 0 to 255, used while UseOpacity is set.
    virtual void SetOpacity(int opacity) { mOpacity = opacity; }
    virtual int GetOpacity() const { return mOpacity; }
    virtual void OnAppearanceSettingsRestored() {}

    bool GetShowHorizontalOriginLine() const { return mShowHorizontalOriginLine; }

protected:
    // Set by nothing in the program; drawn when set. Saved documents do not carry them.
    bool mShowTopBorder = false;
    bool mShowBottomBorder = false;
    bool mShowLeftBorder = false;
    bool mShowRightBorder = false;
    // The vertical line at the horizontal axis' zero.
    bool mShowHorizontalOriginLine = true;

private:
    QColor mMajorGridColor;
    QColor mMinorGridColor;
    QColor mOriginColor;
    QColor mBorderColor;
    bool mUseOpacity = true;
    int mOpacity = 255;
    bool mShowMajorDivisions = true;
    bool mShowMinorDivisions = true;
    bool mShowBorder = false;
};
