/*
 * Turns numbers, flags, sampling rates and mode names into document text and back. The readers
 * never report a malformed number but replace it with a default, whereas the name lookups answer
 * false and leave the caller's mode untouched. Rates combine the number helpers with a separate
 * unit attribute.
 */
#include "DocumentText.h"
#include "DomUtils.h"
#include <cmath>

namespace ExperimentControls
{
namespace
{
// The position is the enum value, so the order must follow ZData::RecordingMode.
const char* const kRecordingModeNames[] = {"None", "Continuous", "Manual", "FastMonitor", "PreStart"};
// Indexed by the tool mode plus one.
const char* const kToolModeNames[] = {"Undefined", "Record", "Playback", "Calibrate", "DataLogging"};

// Matches exactly, including case and surrounding blanks, unlike the number readers, which trim
// first.
template <size_t N> int IndexOfName(const char* const (&names)[N], const QString& text)
{
    for (size_t i = 0; i < N; ++i)
    {
        if (text == QLatin1String(names[i]))
            return int(i);
    }
    return -1;
}
} // namespace

const char* const DocumentText::kBadValueName = "***Bad value***";

QString DocumentText::Number(double value)
{
    // Six digits do not bring every value back unchanged: 1234567 becomes "1.23457e+06".
    return QString::number(value, 'g', 6);
}

QString DocumentText::Flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

double DocumentText::ReadDouble(const QString& text)
{
    return text.trimmed().toDouble();
}

unsigned int DocumentText::ReadUnsigned(const QString& text)
{
    return text.trimmed().toUInt();
}

int DocumentText::ReadInt(const QString& text)
{
    return text.trimmed().toInt();
}

bool DocumentText::ReadFlag(const QString& text)
{
    // Only integer text counts: "2" is true, while "true" and "1.5" fail to convert and read as
    // false.
    return text.trimmed().toLongLong() != 0;
}

void DocumentText::WriteRate(QDomElement& element, const QString& valueName, const QString& unitName,
                             const SamplingRate& rate)
{
    DomUtils::SetAttribute(element, valueName, Number(rate.GetRealOrNaN()));
    DomUtils::SetAttribute(element, unitName, QString::number(int(rate.GetUnit())));
}

SamplingRate DocumentText::ReadRate(const QDomElement& element, const QString& valueName,
                                    const QString& unitName)
{
    double value = ReadDouble(element.attribute(valueName));
    // ReadDouble lets "inf" and "nan" through, so they are caught here together with negative
    // values.
    if (!std::isfinite(value) || value < 0.0)
        value = 0.0;
    const QString unitText = element.attribute(unitName).trimmed();
    int unit = int(ZData::UnitType::Seconds);
    if (!unitText.isEmpty())
    {
        bool ok = false;
        const qlonglong read = unitText.toLongLong(&ok);
        // "abc" gives 0, "-1" and "70000" give None, and "7" gives 7. A number too large for 64
        // bits fails to convert and so also gives 0.
        if (!ok)
            unit = 0;
        else if (read < 0 || read > 0xFFFF)
            unit = int(ZData::UnitType::None);
        else
            unit = int(read);
    }
    return SamplingRate(value, static_cast<ZData::UnitType::Enum>(unit));
}

QString DocumentText::RecordingModeName(int mode)
{
    if (mode < ZData::RecordingMode::None || mode > ZData::RecordingMode::PreStart)
        return QLatin1String(kBadValueName);
    return QLatin1String(kRecordingModeNames[mode]);
}

bool DocumentText::RecordingModeFromName(const QString& text, ZData::RecordingMode::Enum& mode)
{
    const int index = IndexOfName(kRecordingModeNames, text);
    if (index < 0)
        return false;
    mode = static_cast<ZData::RecordingMode::Enum>(index);
    return true;
}

QString DocumentText::ToolModeName(int mode)
{
    if (mode < ToolMode::Undefined || mode > ToolMode::DataLogging)
        return QLatin1String(kBadValueName);
    // Undefined is -1, so the shift by one puts it at index 0; ToolModeFromName takes the shift
    // back.
    return QLatin1String(kToolModeNames[mode + 1]);
}

bool DocumentText::ToolModeFromName(const QString& text, ToolMode::Enum& mode)
{
    const int index = IndexOfName(kToolModeNames, text);
    if (index < 0)
        return false;
    mode = static_cast<ToolMode::Enum>(index - 1);
    return true;
}
} // namespace ExperimentControls
