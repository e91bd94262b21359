/*
 * Implements the appearance setters through one helper that writes a field and then calls the
 * axis' reaction. The value is stored first because the reaction reads it back through the
 * getters.
 */
#include "ZAxisAppearanceControl.h"

// Sets just the colours, as the other fields have initialisers in the class. It assigns them
// directly: the reaction is pure virtual here and must not be called during construction.
ZAxisAppearanceControl::ZAxisAppearanceControl()
    : mMajorGridColor(Qt::lightGray), mMinorGridColor(240, 240, 240), mScaleValueColor(Qt::black)
{
}

namespace
{
// There is no comparison with the old value, so storing an equal one triggers the reaction too.
// Field and value must have the same type, since T is deduced from both.
template <typename T>
void Store(ZAxisAppearanceControl& control, T& field, const T& value)
{
    field = value;
    control.AppearanceSettingsHaveChanged();
}
} // namespace

void ZAxisAppearanceControl::SetMajorGridColor(const QColor& color) { Store(*this, mMajorGridColor, color); }
void ZAxisAppearanceControl::SetMinorGridColor(const QColor& color) { Store(*this, mMinorGridColor, color); }
void ZAxisAppearanceControl::SetScaleValueColor(const QColor& color) { Store(*this, mScaleValueColor, color); }
void ZAxisAppearanceControl::SetShowMajorDivisions(bool show) { Store(*this, mShowMajorDivisions, show); }
void ZAxisAppearanceControl::SetShowMinorDivisions(bool show) { Store(*this, mShowMinorDivisions, show); }
void ZAxisAppearanceControl::SetRightSideAxis(bool right) { Store(*this, mRightSideAxis, right); }
void ZAxisAppearanceControl::SetShowScaleValues(bool show) { Store(*this, mShowScaleValues, show); }
void ZAxisAppearanceControl::SetShowAxisDisplay(bool show) { Store(*this, mShowAxisDisplay, show); }
void ZAxisAppearanceControl::SetAutoFitMajorDivisions(bool autoFit) { Store(*this, mAutoFitMajorDivisions, autoFit); }
// The ruler truncates this to a whole number, so 5.9 asks for 5 divisions, and it reads it only
// while auto-fit is off.
void ZAxisAppearanceControl::SetMaximumNumberOfMajorDivisions(double count)
{
    Store(*this, mMaximumNumberOfMajorDivisions, count);
}
void ZAxisAppearanceControl::SetNumberOfMinorDivisions(double count) { Store(*this, mNumberOfMinorDivisions, count); }
void ZAxisAppearanceControl::SetMajorTickLength(float length) { Store(*this, mMajorTickLength, length); }
void ZAxisAppearanceControl::SetMinorTickLength(float length) { Store(*this, mMinorTickLength, length); }
void ZAxisAppearanceControl::SetScaleValueGap(float gap) { Store(*this, mScaleValueGap, gap); }
void ZAxisAppearanceControl::SetLockDivisionSettings(bool lock) { Store(*this, mLockDivisionSettings, lock); }
void ZAxisAppearanceControl::SetIntegerScaleValues(bool integer) { Store(*this, mIntegerScaleValues, integer); }
void ZAxisAppearanceControl::SetFont(const QFont& font) { Store(*this, mFont, font); }
