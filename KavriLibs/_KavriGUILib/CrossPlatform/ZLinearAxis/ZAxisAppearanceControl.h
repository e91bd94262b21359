/*
 * Holds the drawing settings of an axis: colours, font, tick lengths, and which divisions and
 * labels appear. The axis derives from the class and reads the settings through the getters when
 * it measures labels, chooses divisions and works out how thick it has to be. Because each setter
 * reacts at once, changing several settings in a row makes the axis re-check itself several times.
 */
#pragma once
#include <QColor>
#include <QFont>

// What an axis draws and how. Every setter stores its value and then lets the axis re-check its
// appearance.
class ZAxisAppearanceControl
{
public:
    ZAxisAppearanceControl();
    virtual ~ZAxisAppearanceControl() = default;

    // Runs inside the setters, after the value is stored. An override must not call one of those
    // setters, or the two would call each other without end.
    virtual void AppearanceSettingsHaveChanged() = 0;

    virtual void SetMajorGridColor(const QColor& color);
    virtual QColor GetMajorGridColor() const { return mMajorGridColor; }
    virtual void SetMinorGridColor(const QColor& color);
    virtual QColor GetMinorGridColor() const { return mMinorGridColor; }
    virtual void SetScaleValueColor(const QColor& color);
    virtual QColor GetScaleValueColor() const { return mScaleValueColor; }
    virtual void SetShowMajorDivisions(bool show);
    virtual bool GetShowMajorDivisions() const { return mShowMajorDivisions; }
    virtual void SetShowMinorDivisions(bool show);
    virtual bool GetShowMinorDivisions() const { return mShowMinorDivisions; }
    virtual void SetRightSideAxis(bool right);
    virtual bool GetRightSideAxis() const { return mRightSideAxis; }
    virtual void SetShowScaleValues(bool show);
    virtual bool GetShowScaleValues() const { return mShowScaleValues; }
    virtual void SetShowAxisDisplay(bool show);
    virtual bool GetShowAxisDisplay() const { return mShowAxisDisplay; }
    virtual void SetAutoFitMajorDivisions(bool autoFit);
    virtual bool GetAutoFitMajorDivisions() const { return mAutoFitMajorDivisions; }
    virtual void SetMaximumNumberOfMajorDivisions(double count);
    virtual double GetMaximumNumberOfMajorDivisions() const { return mMaximumNumberOfMajorDivisions; }
    virtual void SetNumberOfMinorDivisions(double count);
    virtual double GetNumberOfMinorDivisions() const { return mNumberOfMinorDivisions; }
    virtual void SetMajorTickLength(float length);
    virtual float GetMajorTickLength() const { return mMajorTickLength; }
    virtual void SetMinorTickLength(float length);
    virtual float GetMinorTickLength() const { return mMinorTickLength; }
    virtual void SetScaleValueGap(float gap);
    virtual float GetScaleValueGap() const { return mScaleValueGap; }
    // ZLinearAxis overrides this pair and keeps the lock in its scale state, so the lock follows
    // that state when it is copied or restored.
    virtual void SetLockDivisionSettings(bool lock);
    virtual bool GetLockDivisionSettings() const { return mLockDivisionSettings; }
    virtual void SetIntegerScaleValues(bool integer);
    virtual bool GetIntegerScaleValues() const { return mIntegerScaleValues; }
    // Also decides the size of the tick labels and with it how many divisions fit.
    virtual void SetFont(const QFont& font);
    QFont GetFont() const { return mFont; }

protected:
    QFont mFont;
    bool mShowMajorDivisions = true;
    bool mShowMinorDivisions = true;
    bool mShowScaleValues = true;
    bool mShowAxisDisplay = true;
    bool mAutoFitMajorDivisions = true;
    // Used while auto-fit is off; with auto-fit on the count comes from the axis length and the
    // label size.
    double mMaximumNumberOfMajorDivisions = 5.0;
    double mNumberOfMinorDivisions = 10.0;
    bool mLockDivisionSettings = false;
    bool mIntegerScaleValues = false;
    bool mRightSideAxis = false;
    // In pixels, like the gap below: with the defaults a horizontal axis needs 7 + 3 plus the
    // label height, before its measurement selector is added.
    float mMajorTickLength = 7.0f;
    float mMinorTickLength = 3.0f;
    float mScaleValueGap = 3.0f;
    // Switched by the axis' own keys only.
    bool mFade = false;
    QColor mMajorGridColor;
    QColor mMinorGridColor;
    QColor mScaleValueColor;
};
