/*
 * Holds the settings of one signal or power output and passes them to the interface that drives
 * it. The constructor loads name, ranges and waveforms from the catalogue through
 * DatasheetManager, then picks start values that fit them. A value setter stores its field, runs
 * LimitVoltages when waveform, voltage, offset or limit changed, and calls Send, which reaches the
 * interface only while the output is enabled. Enabling has a path of its own, because the
 * interface may refuse it. Open and Save move the fields from and to a document element, and Open
 * relies on the catalogue ranges being loaded already.
 */
#include "KavriOutput.h"
#include "DatasheetManager.h"
#include "ISensorHardware.h"
#include "IInterface.h"
#include "ZExperimentUIDManager.h"
#include "ZHWResourceInfo.h"
#include <QDomElement>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace
{
using Parameter = Vorlan::OutputParameter;
using Wave = Vorlan::OutputWaveType;

// Ties a parameter to the tag of its child element in the catalogue.
struct ParameterName
{
    Parameter::Enum parameter;
    const char* name;
};

// Only tags listed here become entries of mParameters. A parameter added to this table also needs
// a case in GetOutputParameterValue, or that method would answer true without setting its value.
const ParameterName kParameterNames[] = {
    {Parameter::Waveform, "Waveform"},
    {Parameter::Frequency, "Frequency"},
    {Parameter::DCVoltage, "DCVoltage"},
    {Parameter::Amplitude, "Amplitude"},
    {Parameter::Percent, "Percent"},
    {Parameter::Offset, "Offset"},
    {Parameter::VoltageLimit, "VoltageLimit"},
    {Parameter::CurrentLimit, "CurrentLimit"},
    {Parameter::SweepType, "SweepType"},
    {Parameter::SweepInitFreq, "SweepInitFreq"},
    {Parameter::SweepFinalFreq, "SweepFinalFreq"},
    {Parameter::SweepDuration, "SweepDuration"},
    {Parameter::SweepStepFreq, "SweepStepFreq"},
    {Parameter::Phase, "Phase"},
};

struct WaveName
{
    Wave::Enum wave;
    const char* name;
};

// Spellings accepted in the comma-separated Waveforms attribute. The comparison is exact, so case
// and blanks count.
const WaveName kWaveNames[] = {
    {Wave::Sine, "Sine"},           {Wave::Square, "Square"},           {Wave::Triangle, "Triangle"},
    {Wave::RampUp, "RampUp"},       {Wave::RampDown, "RampDown"},       {Wave::PosSquare, "PosSquare"},
    {Wave::PosRampUp, "PosRampUp"}, {Wave::PosRampDown, "PosRampDown"}, {Wave::DC, "DC"},
    {Wave::External, "External"},   {Wave::ModSine, "ModSine"},         {Wave::ModTriangle, "ModTriangle"},
    {Wave::ModRampUp, "ModRampUp"}, {Wave::ModRampDown, "ModRampDown"},
};

// The list has a gap: 5 answers false, as does anything below 1 or above 6.
bool IsStandardDeviceType(int type)
{
    return type == 1 || type == 2 || type == 3 || type == 4 || type == 6;
}

// A document value: the attribute as a finite double, or the fallback when it is missing or not one.
double ReadDouble(const QDomElement& element, const char* name, double fallback)
{
    bool ok = false;
    const double value = element.attribute(QLatin1String(name)).toDouble(&ok);
    return ok && std::isfinite(value) ? value : fallback;
}

int ReadInt(const QDomElement& element, const char* name)
{
    // A missing or unreadable attribute gives 0, which callers then use as enum value 0 or as
    // disabled.
    return element.attribute(QLatin1String(name)).toInt();
}
} // namespace

KavriOutput::KavriOutput(ISensorHardware* hardware, Vorlan::OutputDeviceType::Enum deviceType)
    : mHardware(hardware), mDeviceType(deviceType), mStandardType(IsStandardDeviceType(deviceType))
{
    // Has to come first, since the start values below depend on the ranges and waveforms it loads.
    // Without a catalogue entry both stay empty and the member defaults remain.
    BuildFromDatasheet(deviceType);
    mEUID = ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID();
    if (mWaveformsSupported.contains(Wave::Sine))
        mWaveform = Wave::Sine;
    const auto limit = mParameters.find(Parameter::VoltageLimit);
    // A fresh output starts with the loosest limit its catalogue range allows.
    if (limit != mParameters.end())
        mVoltageLimit = limit->second.maximum;
    const auto amplitude = mParameters.find(Parameter::Amplitude);
    // An amplitude range of 0 to 10 starts the voltage at 1.0; one of 2 to 10 does not contain
    // 1.0, so the voltage stays 0.
    if (amplitude != mParameters.end() && amplitude->second.minimum <= kPreferredStartVoltage &&
        kPreferredStartVoltage <= amplitude->second.maximum)
        mVoltage = kPreferredStartVoltage;
    if (mParameters.count(Parameter::CurrentLimit) != 0)
        mCurrentLimitType = static_cast<Vorlan::OutputCurrentLimitType::Enum>(kCurrentLimitTypeWithLimit);
}

bool KavriOutput::BuildFromDatasheet(Vorlan::OutputDeviceType::Enum deviceType)
{
    QDomElement element;
    // The constructor ignores this answer, so such an output still exists but supports no
    // parameter.
    if (!DatasheetManager::instance()->GetOutputDatasheet(deviceType, element))
        return false;
    mName = ZHWResourceInfo::Instance()->GetLocalizedSensorName(element.attribute("NameTag"));
    const int ordinal = element.attribute("Ordinal").toInt();
    // Outputs can share one name text: "Output %1" with ordinal 2 becomes "Output 2". A missing or
    // unreadable ordinal reads as 0 and leaves the text alone.
    if (ordinal != 0 && !mName.isEmpty())
        mName.replace(QLatin1String("%1"), QString::number(ordinal));
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
    {
        for (const ParameterName& entry : kParameterNames)
        {
            if (child.tagName() != QLatin1String(entry.name))
                continue;
            // Missing attributes read as 0, and the two integers keep their defaults. A repeated
            // tag overwrites the earlier record.
            ParameterRecord record;
            record.minimum = child.attribute("Min").toDouble();
            record.maximum = child.attribute("Max").toDouble();
            record.step = child.attribute("Step").toDouble();
            mParameters[entry.parameter] = record;
        }
    }
    // The Waveform child serves twice: the loop above gave it a parameter record, and here its
    // list of names is read. Unknown names are skipped and the order of the attribute is kept.
    // Without the child the list stays empty.
    const QStringList parts = element.firstChildElement("Waveform").attribute("Waveforms").split(',');
    for (const QString& part : parts)
        for (const WaveName& entry : kWaveNames)
            if (part == QLatin1String(entry.name))
                mWaveformsSupported.append(entry.wave);
    return true;
}

// The unnamed integer is left untouched, and the answer is true even for an empty list.
bool KavriOutput::GetOutputWaveformsSupported(QVector<Vorlan::OutputWaveType::Enum>& waveforms, int&) const
{
    waveforms = mWaveformsSupported;
    return true;
}

bool KavriOutput::GetOutputParameterSupported(Vorlan::OutputParameter::Enum parameter) const
{
    return mParameters.count(parameter) != 0;
}

// Leaves all four results untouched when the parameter is unsupported.
bool KavriOutput::GetOutputParameterInfo(Vorlan::OutputParameter::Enum parameter, double& minimum,
                                         double& maximum, int& first, int& second) const
{
    const auto found = mParameters.find(parameter);
    if (found == mParameters.end())
        return false;
    minimum = found->second.minimum;
    maximum = found->second.maximum;
    first = found->second.first;
    second = found->second.second;
    return true;
}

// Every value travels as a double, so waveform, sweep type and current limit type come back as
// their enum numbers.
bool KavriOutput::GetOutputParameterValue(Vorlan::OutputParameter::Enum parameter, double& value) const
{
    if (!GetOutputParameterSupported(parameter))
    {
        // Gives callers that ignore the answer a defined value.
        value = 1.0;
        return false;
    }
    switch (parameter)
    {
    case Parameter::Waveform:
        value = mWaveform;
        break;
    case Parameter::Frequency:
        value = mFrequency;
        break;
    case Parameter::DCVoltage:
    case Parameter::Amplitude:
        // DC voltage and amplitude share mVoltage, and the waveform decides which meaning applies.
        // The cast is needed because the getter is not const.
        value = const_cast<KavriOutput*>(this)->GetOutputVoltage();
        break;
    case Parameter::Percent:
        value = mScale;
        break;
    case Parameter::Offset:
        value = mOffset;
        break;
    case Parameter::VoltageLimit:
        value = mVoltageLimit;
        break;
    case Parameter::CurrentLimit:
        value = mCurrentLimitType;
        break;
    case Parameter::SweepType:
        value = mSweepType;
        break;
    case Parameter::SweepInitFreq:
        value = mSweepInitialFrequency;
        break;
    case Parameter::SweepFinalFreq:
        value = mSweepFinalFrequency;
        break;
    case Parameter::SweepDuration:
        value = mSweepDuration;
        break;
    case Parameter::SweepStepFreq:
        value = mSweepStepFrequency;
        break;
    case Parameter::Phase:
        value = mPhase;
        break;
    }
    return true;
}

// Nothing is cached: the interface is asked each time, and without one the answer is false.
bool KavriOutput::GetOutputStatusValue(Vorlan::OutputStatus::Enum status, double& value) const
{
    return mInterface != nullptr &&
           mInterface->GetOutputStatusValue(const_cast<KavriOutput*>(this), status, value);
}

// Expects the new value to be stored already, because the call carries only this output and no
// value. Without an interface the answer is false although the field keeps the value. A disabled
// output answers true and sends nothing.
bool KavriOutput::Send(InterfaceSend send)
{
    if (mInterface == nullptr)
        return false;
    return !mEnabled || (mInterface->*send)(this);
}

bool KavriOutput::SetOutputName(const QString& name)
{
    // Built before mName changes, because the event carries the new and the old name.
    Vorlan::OutputNameChangedEventArgs args(this, name, mName);
    mName = name;
    if (ISensorHardware* hardware = mHardware)
        hardware->OutputNameChanged.Raise(*this, args);
    return true;
}

bool KavriOutput::SetOutputEnabled(bool enabled)
{
    // Set before the call, because the interface gets only this output and reads the requested
    // state from it. Without an interface the request stays stored, no event is raised and the
    // answer is false.
    mEnabled = enabled;
    if (mInterface == nullptr)
        return false;
    const bool answer = mInterface->SetOutputEnabled(this);
    // A refused switch-on ends as disabled. A refused switch-off does too, because enabled is
    // already false.
    mEnabled = enabled && answer;
    if (ISensorHardware* hardware = mHardware)
    {
        Vorlan::OutputChangedEventArgs args(mInterface, mEnabled);
        hardware->OutputEnabledChanged.Raise(*this, args);
    }
    return answer;
}

// Stores the mode first, then switches the output if the change of mode calls for it. False can
// mean that the command failed or that none was given.
bool KavriOutput::SetOutputEnabledType(Vorlan::OutputEnabledType::Enum type)
{
    using Enabled = Vorlan::OutputEnabledType;
    const Enabled::Enum old = mEnabledType;
    mEnabledType = type;
    switch (type)
    {
    case Enabled::On:
        return SetOutputEnabled(true);
    case Enabled::Off:
        return SetOutputEnabled(false);
    case Enabled::Automatic:
    {
        // Repeating the current mode sends nothing, so an output that is on at this moment is not
        // switched off.
        if (old == Enabled::Automatic)
            return false;
        // A run in progress keeps the output on until it ends.
        ISensorHardware* hardware = mHardware;
        if (old == Enabled::On && hardware != nullptr && hardware->IsSampling())
            return false;
        // Automatic begins with the output switched off, whichever manual mode it replaces.
        if (old == Enabled::On || old == Enabled::Off)
            return SetOutputEnabled(false);
        return false;
    }
    }
    return false;
}

bool KavriOutput::SetOutputWaveform(Vorlan::OutputWaveType::Enum waveform)
{
    mWaveform = waveform;
    // Leaving DC brings the offset into the sum. With voltage 4, offset 3 and limit 5, DC accepts
    // the values as they are, while a sine cuts the offset to 1.
    LimitVoltages();
    return Send(&Vorlan::IInterface::SetOutputWaveform);
}

bool KavriOutput::SetOutputFrequency(double frequency)
{
    mFrequency = frequency;
    return Send(&Vorlan::IInterface::SetOutputFrequency);
}

bool KavriOutput::SetOutputScale(double scale)
{
    mScale = scale;
    return Send(&Vorlan::IInterface::SetOutputScale);
}

bool KavriOutput::SetOutputPhase(double phase)
{
    mPhase = phase;
    return Send(&Vorlan::IInterface::SetOutputPhase);
}

bool KavriOutput::SetOutputVoltage(double voltage)
{
    mVoltage = voltage;
    LimitVoltages();
    return Send(&Vorlan::IInterface::SetOutputVoltage);
}

bool KavriOutput::SetOutputVoltageOffset(double offset)
{
    mOffset = offset;
    LimitVoltages();
    return Send(&Vorlan::IInterface::SetOutputVoltageOffset);
}

bool KavriOutput::SetOutputVoltageLimit(double limit)
{
    // A lower limit can pull the stored voltage and offset down; raising it later does not bring
    // the old values back.
    mVoltageLimit = limit;
    LimitVoltages();
    return Send(&Vorlan::IInterface::SetOutputVoltageLimit);
}

bool KavriOutput::SetOutputCurrentLimitType(Vorlan::OutputCurrentLimitType::Enum type)
{
    mCurrentLimitType = type;
    return Send(&Vorlan::IInterface::SetOutputCurrentLimitType);
}

bool KavriOutput::SetOutputSweepType(Vorlan::OutputSweepType::Enum type)
{
    mSweepType = type;
    return Send(&Vorlan::IInterface::SetOutputSweepType);
}

bool KavriOutput::SetOutputSweepInitialFrequency(double frequency)
{
    mSweepInitialFrequency = frequency;
    return Send(&Vorlan::IInterface::SetOutputSweepInitialFrequency);
}

bool KavriOutput::SetOutputSweepFinalFrequency(double frequency)
{
    mSweepFinalFrequency = frequency;
    return Send(&Vorlan::IInterface::SetOutputSweepFinalFrequency);
}

bool KavriOutput::SetOutputSweepStepFrequency(double frequency)
{
    mSweepStepFrequency = frequency;
    return Send(&Vorlan::IInterface::SetOutputSweepStepFrequency);
}

bool KavriOutput::SetOutputSweepDuration(double duration)
{
    mSweepDuration = duration;
    return Send(&Vorlan::IInterface::SetOutputSweepDuration);
}

// Keeps the peak within mVoltageLimit by changing mVoltage and mOffset in place; it sends nothing
// itself. The offset gives way first, and the amplitude is cut only when it exceeds the limit
// alone.
void KavriOutput::LimitVoltages()
{
    const double limit = mVoltageLimit;
    if (mWaveform == Wave::DC)
    {
        // For DC the voltage is signed and the offset plays no part: with limit 5, 7 becomes 5 and
        // -7 becomes -5.
        if (mVoltage > 0 && mVoltage > limit)
            mVoltage = limit;
        else if (mVoltage < 0 && -mVoltage > limit)
            mVoltage = -limit;
        return;
    }
    if (mOffset >= 0 && mOffset + mVoltage > limit)
    {
        // Offset 3 and amplitude 4 reach 7, so under limit 5 the offset becomes 1. With amplitude
        // 6 the offset drops to 0 and the amplitude to 5.
        mOffset = limit <= mVoltage ? 0.0 : limit - mVoltage;
        if (mVoltage > limit)
            mVoltage = limit;
    }
    else if (mOffset < 0 && mVoltage - mOffset > limit)
    {
        // Mirror case for the lowest point: offset -3 with amplitude 4 reaches -7, so under limit
        // 5 the offset becomes -1.
        mOffset = limit <= mVoltage ? 0.0 : -(limit - mVoltage);
        if (mVoltage > limit)
            mVoltage = limit;
    }
}

double KavriOutput::ClampToParameter(Vorlan::OutputParameter::Enum parameter, double value) const
{
    const auto found = mParameters.find(parameter);
    if (found == mParameters.end())
        return value;
    // 0 stays allowed: it is the off value the output itself stores.
    const double minimum = std::min(found->second.minimum, 0.0);
    // std::clamp requires a lower bound that is not above the upper one, and this holds even if
    // the record's own bounds are reversed. A range of 1 to 10 leaves 0.5 alone, turns -2 into 0
    // and 12 into 10.
    const double maximum = std::max(found->second.maximum, minimum);
    return std::clamp(value, minimum, maximum);
}

// Writes the fields directly instead of calling the setters, so no command goes to the interface
// while a document loads.
bool KavriOutput::Open(QDomElement& element)
{
    mEUID = ExperimentUID::FromString(element.attribute("EUID"));
    if (element.hasAttribute("OutputName"))
        mName = element.attribute("OutputName");
    // Only an expansion port output can come back enabled; other types load as disabled whatever
    // the document says.
    mEnabled = mDeviceType == Vorlan::OutputDeviceType::ExpansionPort && ReadInt(element, "Enabled") != 0;
    // Read before the voltages, because the waveform chooses the range they are checked against.
    mWaveform = static_cast<Wave::Enum>(ReadInt(element, "WaveType"));
    // The fallbacks differ from the values of a new output: a missing frequency becomes 1 here,
    // not kDefaultFrequency.
    mFrequency = ReadDouble(element, "Frequency", 1.0);
    mPhase = ReadDouble(element, "Phase", 0.0);
    mScale = ReadDouble(element, "Scale", 0.0);
    // The document may hold voltages the device must not get: bring them into the catalogue ranges
    // and under the limit before an enabled output can send them.
    Parameter::Enum voltageRange = mWaveform == Wave::DC ? Parameter::DCVoltage : Parameter::Amplitude;
    // If the catalogue lists just one of the two ranges, that one serves both kinds of waveform.
    // With neither listed, ClampToParameter passes the value through.
    if (!GetOutputParameterSupported(voltageRange))
        voltageRange = voltageRange == Parameter::DCVoltage ? Parameter::Amplitude : Parameter::DCVoltage;
    mVoltage = ClampToParameter(voltageRange, ReadDouble(element, "DCVoltage", 0.0));
    mOffset = ClampToParameter(Parameter::Offset, ReadDouble(element, "DCOffset", 0.0));
    mVoltageLimit = ClampToParameter(Parameter::VoltageLimit, ReadDouble(element, "DCLimit", 0.0));
    // Follows the four reads it depends on: waveform, voltage, offset and limit.
    LimitVoltages();
    mCurrentLimitType =
        static_cast<Vorlan::OutputCurrentLimitType::Enum>(ReadInt(element, "CurrentLimitType"));
    mSweepType = static_cast<Vorlan::OutputSweepType::Enum>(ReadInt(element, "SweepType"));
    mSweepInitialFrequency = ReadDouble(element, "SweepInitFrequency", 0.0);
    mSweepFinalFrequency = ReadDouble(element, "SweepFinalFrequency", 0.0);
    mSweepStepFrequency = ReadDouble(element, "SweepStepFrequency", 0.0);
    mSweepDuration = ReadDouble(element, "SweepDuration", 0.0);
    // Raised even if the state is the same as before, so listeners pick up what was loaded.
    if (ISensorHardware* hardware = mHardware)
    {
        Vorlan::OutputChangedEventArgs args(mInterface, mEnabled);
        hardware->OutputEnabledChanged.Raise(*this, args);
    }
    return true;
}

// The attribute names have to match those in Open. ID is the exception: Open does not read it,
// because the device type is fixed at construction.
bool KavriOutput::Save(QDomElement& element)
{
    element.setAttribute("ID", static_cast<int>(mDeviceType));
    element.setAttribute("EUID", mEUID.ToString());
    element.setAttribute("OutputName", mName);
    element.setAttribute("Enabled", mEnabled ? 1 : 0);
    element.setAttribute("WaveType", static_cast<int>(mWaveform));
    element.setAttribute("Frequency", mFrequency);
    element.setAttribute("Phase", mPhase);
    element.setAttribute("Scale", mScale);
    element.setAttribute("DCVoltage", mVoltage);
    element.setAttribute("DCOffset", mOffset);
    element.setAttribute("DCLimit", mVoltageLimit);
    element.setAttribute("CurrentLimitType", static_cast<int>(mCurrentLimitType));
    element.setAttribute("SweepType", static_cast<int>(mSweepType));
    element.setAttribute("SweepInitFrequency", mSweepInitialFrequency);
    element.setAttribute("SweepFinalFrequency", mSweepFinalFrequency);
    element.setAttribute("SweepStepFrequency", mSweepStepFrequency);
    element.setAttribute("SweepDuration", mSweepDuration);
    return true;
}
