#pragma once
#include "ExperimentControlTypes.h"
#include "SamplingRate.h"
#include "ZDataEnums.h"
#include <QDomElement>
#include <QString>

namespace ExperimentControls
{
// The text forms inside the experiment-control element of a document: numbers in the general notation
// with six significant digits ("0.05", "inf", "nan"), flags "1" and "0", the names of the recording and
// tool modes. Readers take document input: text that is no number reads as 0.
class DocumentText
{
public:
    static const char* const kBadValueName;

    static QString Number(double value);
    static QString Flag(bool value);
    // "inf" reads as +infinity, "nan" as no number.
    static double ReadDouble(const QString& text);
    static unsigned int ReadUnsigned(const QString& text);
    static int ReadInt(const QString& text);
    // Any non-zero integer is true.
    static bool ReadFlag(const QString& text);

    // A rate as a value attribute and a unit attribute (the unit type as a signed integer).
    static void WriteRate(QDomElement& element, const QString& valueName, const QString& unitName,
                          const SamplingRate& rate);
    // A value that is no finite non-negative number reads as 0; a unit that is no number as 0, one outside
    // the unit codes as none; no unit text means seconds.
    static SamplingRate ReadRate(const QDomElement& element, const QString& valueName,
                                 const QString& unitName);

    // "None" … "PreStart" for 0 to 4, kBadValueName otherwise.
    static QString RecordingModeName(int mode);
    // False when text is none of the five names.
    static bool RecordingModeFromName(const QString& text, ZData::RecordingMode::Enum& mode);
    // "Undefined" … "DataLogging" for -1 to 3, kBadValueName otherwise.
    static QString ToolModeName(int mode);
    static bool ToolModeFromName(const QString& text, ToolMode::Enum& mode);
};
} // namespace ExperimentControls
