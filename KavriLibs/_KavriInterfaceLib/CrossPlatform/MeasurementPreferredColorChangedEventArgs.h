/*
 * Describes a colour change as two pairs, a has-colour flag and a colour, each with its old and
 * new value. The measurement's colour setters build it after storing the new state.
 */
#pragma once
#include "ZColor.h"
#include "ZEventArgs.h"

namespace Vorlan
{
class IMeasurement;

// A hardware measurement's colour preference changed; the unchanged part is passed as both old and new.
class MeasurementPreferredColorChangedEventArgs : public ZEventArgs
{
public:
    MeasurementPreferredColorChangedEventArgs(IMeasurement* measurement, bool oldHasColor, bool newHasColor,
                                              ZColor oldColor, ZColor newColor)
        : mMeasurement(measurement), mOldHasColor(oldHasColor), mNewHasColor(newHasColor),
          mOldColor(oldColor), mNewColor(newColor)
    {
    }

    IMeasurement* GetMeasurement() const { return mMeasurement; }
    bool GetOldHasColor() const { return mOldHasColor; }
    bool GetNewHasColor() const { return mNewHasColor; }
    ZColor GetOldColor() const { return mOldColor; }
    ZColor GetNewColor() const { return mNewColor; }

private:
    IMeasurement* mMeasurement;
    // The flag and the colour are independent: a colour may be present while its flag is false, so
    // check the flag first.
    bool mOldHasColor;
    bool mNewHasColor;
    ZColor mOldColor;
    ZColor mNewColor;
};
} // namespace Vorlan
