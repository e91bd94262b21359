/*
 * Stores the limits on moving and scaling an axis and the way it follows data. The class is
 * abstract: an axis derives from it, supplies the reaction to changed settings and reads the
 * limits back through the getters while it works out a new range. An allowable value takes effect
 * only while its enforce flag is set, so the two are set as a pair before the axis is asked to
 * react.
 */
#pragma once

// What the user may do with an axis and the range it may show. Setters only store; the axis reacts in
// BehaviorSettingsHaveChanged when asked.
class IAxisBehaviorControl
{
public:
    // How an axis follows data that leaves its view.
    enum AutomaticScalingMechanism : int
    {
        NoAutomaticScaling = 0,
        // Goes past the data by a seventh of the present range: a range of 14 leaves 2 units
        // beyond the value.
        WidenBySeventh = 1,
        WidenByPixels = 2,
        WidenToData = 3,
        // On a horizontal axis the value that left the view lands on the opposite edge, so 0 to 10
        // with data at 12 becomes 12 to 22.
        Page = 4,
        // Moves just far enough, so 0 to 10 with data at 12 becomes 2 to 12.
        Slide = 5
    };

    virtual ~IAxisBehaviorControl() = default;

    virtual void BehaviorSettingsHaveChanged() = 0;

    virtual void SetTranslationLocked(bool locked) { mTranslationLocked = locked; }
    virtual bool GetTranslationLocked() const { return mTranslationLocked; }
    virtual void SetScalingLocked(bool locked) { mScalingLocked = locked; }
    virtual bool GetScalingLocked() const { return mScalingLocked; }
    virtual void SetKeepOriginInView(bool keep) { mKeepOriginInView = keep; }
    virtual bool GetKeepOriginInView() const { return mKeepOriginInView; }
    virtual void SetOriginSnapEnabled(bool enabled) { mOriginSnapEnabled = enabled; }
    virtual bool GetOriginSnapEnabled() const { return mOriginSnapEnabled; }
    // In pixels.
    virtual void SetOriginSnapDistance(double pixels) { mOriginSnapDistance = pixels; }
    virtual double GetOriginSnapDistance() const { return mOriginSnapDistance; }
    virtual void SetEnforceMinimumAllowableUnitValue(bool enforce) { mEnforceMinimum = enforce; }
    virtual bool GetEnforceMinimumAllowableUnitValue() const { return mEnforceMinimum; }
    virtual void SetMinimumAllowableUnitValue(double value) { mMinimumAllowable = value; }
    virtual double GetMinimumAllowableUnitValue() const { return mMinimumAllowable; }
    virtual void SetEnforceMaximumAllowableUnitValue(bool enforce) { mEnforceMaximum = enforce; }
    virtual bool GetEnforceMaximumAllowableUnitValue() const { return mEnforceMaximum; }
    virtual void SetMaximumAllowableUnitValue(double value) { mMaximumAllowable = value; }
    virtual double GetMaximumAllowableUnitValue() const { return mMaximumAllowable; }

    // Written and read directly by the plot area.
    AutomaticScalingMechanism mAutomaticScalingMechanism = NoAutomaticScaling;

private:
    bool mTranslationLocked = false;
    bool mScalingLocked = false;
    bool mKeepOriginInView = false;
    bool mOriginSnapEnabled = true;
    // ZLinearAxis overwrites this on each resize with a twentieth of its length.
    double mOriginSnapDistance = 10.0;
    bool mEnforceMinimum = false;
    double mMinimumAllowable = -100.0;
    bool mEnforceMaximum = false;
    double mMaximumAllowable = 100.0;
};
