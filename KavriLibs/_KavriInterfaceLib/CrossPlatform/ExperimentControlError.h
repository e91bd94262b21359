/*
 * Defines numeric result codes and turns a code into its name for display or logs. ToString uses
 * the code as an index into a table of names, so the enum and the table must stay in step.
 */
#pragma once
#include <QString>

namespace ExperimentControls
{
// The result codes of experiment control and of its conditions' setters.
struct Error
{
    // Values must run from 0 without gaps, since each is a table index. The enum is unscoped and
    // converts to int by itself, so a code can be passed straight to ToString.
    enum Enum : int
    {
        Ok = 0,
        NotImplemented = 1,
        NotSupported = 2,
        InvalidParameterValue = 3,
        ItemDoesNotExist = 4,
        Ignored = 5,
        ValidInManualRecordingModeOnly = 6,
        InvalidCondition = 7,
        InvalidInCurrentMode = 8,
        StateTransitionIsInvalid = 9,
        CanChangeModeWhenIdleOnly = 10,
        CannotSwitchRunWhileRecording = 11,
        HasDisconnectedSensors = 12,
        HardwareError = 13,
        NoRunsExits = 14,
        NoCurrentRun = 15,
        SettingsIdAlreadyExists = 16,
        SettingsIdDoenNotExist = 17,
        BadStartCondition = 18,
        BadStopCondition = 19,
        TriggerDoesNotExist = 20
    };

    static QString ToString(int code)
    {
        // Entries stand in the order of the enum. A new code needs its name at the same position,
        // and one added at the end also needs the upper bound below moved.
        static const char* const kNames[] = {"Ok",
                                             "NotImplemented",
                                             "NotSupported",
                                             "InvalidParameterValue",
                                             "ItemDoesNotExist",
                                             "Ignored",
                                             "ValidInManualRecordingModeOnly",
                                             "InvalidCondition",
                                             "InvalidInCurrentMode",
                                             "StateTransitionIsInvalid",
                                             "CanChangeModeWhenIdleOnly",
                                             "CannotSwitchRunWhileRecording",
                                             "HasDisconnectedSensors",
                                             "HardwareError",
                                             "NoRunsExits",
                                             "NoCurrentRun",
                                             "SettingsIdAlreadyExists",
                                             "SettingsIdDoenNotExist",
                                             "BadStartCondition",
                                             "BadStopCondition",
                                             "TriggerDoesNotExist"};
        // Keeps the index inside the table: 20 still gives a name, while 21 and -1 give the
        // bad-value text.
        if (code < 0 || code > TriggerDoesNotExist)
            return QStringLiteral("***Bad value***");
        return QString::fromLatin1(kNames[code]);
    }
};
} // namespace ExperimentControls
