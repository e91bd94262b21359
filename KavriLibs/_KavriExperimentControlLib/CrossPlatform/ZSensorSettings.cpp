/*
 * Keeps one sensor's sampling rate within a settings set and works out which rates it may take.
 * The sensor's period limits filter the common ladder into a cached list, and the increase and
 * decrease calls choose from that list but hand the choice to the owning set instead of storing
 * it. A rate is stored either as given and shared with the related sensors, or clamped and
 * optionally written to the hardware. Relations are mirrored entries in the maps of both objects,
 * so both sides have to change together. Limits are compared as periods in seconds, where the
 * larger number is the slower rate.
 */
#include "ZSensorSettings.h"
#include "DocumentText.h"
#include "DomUtils.h"
#include "IExperimentControl.h"
#include "IExperimentSettings.h"
#include "ISensor.h"
#include "IVorlan.h"
#include "SamplingRateOrder.h"
#include "ZExperimentSettings.h"
#include "_ControlNames.h"
#include <QDebug>
#include <QDomElement>
#include <QTextStream>
#include <cmath>
#include <limits>

namespace ExperimentControls
{
namespace
{
// Two periods are one rung when they differ by less than this, in seconds.
constexpr double kPeriodTolerance = 2.220446049250313e-16;

double Seconds(const SamplingRate& rate)
{
    return rate.toSeconds().GetRealOrNaN();
}

// Slower means a longer period.
bool IsSlower(double period, double than)
{
    // A NaN on either side makes this false, so a rate without a number is never taken as slower.
    return period - than >= kPeriodTolerance;
}

bool CurrentSettingsFastMonitor()
{
    IExperimentControl* control = ExperimentControl();
    IExperimentSettings* current = control != nullptr ? control->GetCurrentSettings() : nullptr;
    return current != nullptr && current->GetRecordingMode() == ZData::RecordingMode::FastMonitor;
}

// The object holds only an ISensorInfo, so operations on the device look up the ISensor by
// identifier at each use. Callers have to handle null, which is also the result when there is no
// hardware object.
Vorlan::ISensor* HardwareSensor(const ExperimentUID& id)
{
    Vorlan::IVorlan* hardware = Vorlan::Hardware();
    return hardware != nullptr ? hardware->GetSensor(id) : nullptr;
}

const QString kSamplingRateAttribute = QStringLiteral("SamplingRate");
const QString kTrueSamplingRateAttribute = QStringLiteral("TrueSamplingRate");
const QString kTrueUnitsAttribute = QStringLiteral("TrueUnits");
} // namespace

ZSensorSettings::ZSensorSettings(unsigned int settingsID, Vorlan::ISensorInfo* sensor)
    : mTrueSamplingRate(0.0, ZData::UnitType::None), mSensor(sensor), mSettingsID(settingsID)
{
    if (mSensor != nullptr)
    {
        const double period = mSensor->GetDefaultSamplePeriod();
        mSamplingRate = SamplingRateOrder::DefaultRate(period);
    }
    // With a null sensor this leaves the list empty, so no step up or down has a rung to choose
    // from.
    UpdateValidSamplingRates();
}

ZSensorSettings::~ZSensorSettings()
{
    // A copy of the values is needed because each RemoveRelatedSensor call also removes an entry
    // from this object's own map. SensorID is read during those calls, so mSensor may be cleared
    // only after the loop.
    const QList<ZSensorSettings*> related = mRelatedSensors.values();
    for (ZSensorSettings* other : related)
        other->RemoveRelatedSensor(this);
    mRelatedSensors.clear();
    mSensor = nullptr;
}

std::unique_ptr<ZSensorSettings> ZSensorSettings::Clone(unsigned int settingsID) const
{
    auto copy = std::make_unique<ZSensorSettings>(settingsID, mSensor);
    copy->mConnected = mConnected;
    copy->mSamplingRate = mSamplingRate;
    copy->mTrueSamplingRate = mTrueSamplingRate;
    copy->UpdateValidSamplingRates();
    return copy;
}

ExperimentUID ZSensorSettings::SensorID() const
{
    // Without a sensor the result is a default identifier. The value is also the key under which
    // related objects store this one.
    return mSensor != nullptr ? mSensor->GetEUID() : ExperimentUID();
}

void ZSensorSettings::Save(QDomElement& element)
{
    DocumentText::WriteRate(element, kSamplingRateAttribute, kUnitsAttribute, mSamplingRate);
    DocumentText::WriteRate(element, kTrueSamplingRateAttribute, kTrueUnitsAttribute, mTrueSamplingRate);
    DomUtils::SetAttribute(element, kSensorUidAttribute, SensorID().toString());
}

void ZSensorSettings::Open(QDomElement& element)
{
    // The connection state comes from the sensor, not from the document. The identifier written by
    // Save is not read here, so the object must already have been created for the right sensor.
    mConnected = mSensor != nullptr && mSensor->IsSensorConnected();
    mSamplingRate = DocumentText::ReadRate(element, kSamplingRateAttribute, kUnitsAttribute);
    mTrueSamplingRate = DocumentText::ReadRate(element, kTrueSamplingRateAttribute, kTrueUnitsAttribute);
}

bool ZSensorSettings::GetIsConnected() const
{
    return mSensor != nullptr && mSensor->IsSensorConnected();
}

// Stores the rate exactly as given, with no truncation and no write to the hardware. Related
// sensors get it by direct assignment instead of through their own SetSamplingRate, so the change
// does not travel on to their relations.
int ZSensorSettings::SetSamplingRate(SamplingRate rate, bool)
{
    // A nested call on the same object while a change is under way is dropped, and still returns
    // 0.
    if (mReentrancyCount != 0)
        return 0;
    mReentrancyCount = 1;
    mSamplingRate = rate;
    const QMap<ExperimentUID, ZSensorSettings*> related = mRelatedSensors;
    for (ZSensorSettings* other : related)
    {
        other->mSamplingRate = rate;
        other->UpdateValidSamplingRates();
    }
    UpdateValidSamplingRates();
    if (mSamplingRate.GetRealOrNaN() == 0.0)
        qDebug() << "SetSamplingRate";
    --mReentrancyCount;
    return 0;
}

bool ZSensorSettings::GetCanZeroSensor() const
{
    Vorlan::ISensor* sensor = HardwareSensor(SensorID());
    return sensor != nullptr && sensor->SupportsZeroOnStart();
}

int ZSensorSettings::ZeroSensor()
{
    // A sensor that cannot be zeroed also yields Ok, so the result does not tell whether zeroing
    // took place.
    if (!GetCanZeroSensor())
        return Error::Ok;
    if (Vorlan::ISensor* sensor = HardwareSensor(SensorID()))
        sensor->ZeroSensor();
    return Error::Ok;
}

void ZSensorSettings::InternalSetSamplingRate(const SamplingRate& rate, bool applyToHardware)
{
    SamplingRate copy = rate;
    TruncateSamplingRate(copy);
    if (applyToHardware)
    {
        if (Vorlan::ISensor* sensor = HardwareSensor(SensorID()))
        {
            sensor->SetSamplePeriod(Seconds(copy));
            // The period is read back so that the stored rate is the one the sensor reports, which
            // may differ from the one requested. With no hardware sensor, the truncated request is
            // stored.
            copy = SamplingRateOrder::FromPeriod(sensor->GetSamplePeriod(true));
        }
    }
    mSamplingRate = copy;
}

IExperimentSettings* ZSensorSettings::SteppableSettings() const
{
    IExperimentControl* control = ExperimentControl();
    IExperimentSettings* owner = control != nullptr ? control->GetSettings(mSettingsID) : nullptr;
    if (owner == nullptr || !owner->CanChangeSamplingRate())
        return nullptr;
    // The settings of a run being taken or played keep their rates.
    IExperimentSettings* current = control->GetCurrentSettings();
    IExperimentSettings* active = control->GetActiveSettings();
    const State::Enum state = control->GetState();
    // For example, while recording with current and active settings both of ID 3 the result is
    // null; with current 3 and active 4 the owner is returned.
    if (current != nullptr && active != nullptr && current->GetID() == active->GetID() &&
        (state == State::Waiting || state == State::Recording || state == State::Playback))
        return nullptr;
    return owner;
}

bool ZSensorSettings::CanIncreaseSamplingRate()
{
    return CanStep(&ZExperimentSettings::TryIncreaseSamplingRate, true);
}

bool ZSensorSettings::CanDecreaseSamplingRate()
{
    return CanStep(&ZExperimentSettings::TryDecreaseSamplingRate, false);
}

bool ZSensorSettings::CanStep(RateStep step, bool faster) const
{
    if (SteppableSettings() == nullptr)
        return false;
    // The step works on a copy, so asking whether a step is possible changes nothing.
    SamplingRate rate = mSamplingRate;
    if (!step(mValidSamplingRates, rate))
        return false;
    // Success of the step function is not enough: the new rate must also lie in the requested
    // direction. From 0.1 s, a step up has to give a shorter period such as 0.05 s.
    return faster ? SamplingRateOrder::Slower(mSamplingRate, rate)
                  : SamplingRateOrder::Slower(rate, mSamplingRate);
}

int ZSensorSettings::IncreaseSamplingRate()
{
    return Step(&ZExperimentSettings::TryIncreaseSamplingRate, CanIncreaseSamplingRate());
}

int ZSensorSettings::DecreaseSamplingRate()
{
    return Step(&ZExperimentSettings::TryDecreaseSamplingRate, CanDecreaseSamplingRate());
}

int ZSensorSettings::Step(RateStep step, bool allowed)
{
    IExperimentSettings* owner = allowed ? SteppableSettings() : nullptr;
    if (owner == nullptr)
        return Error::Ok;
    const QList<SamplingRate> rates = mValidSamplingRates;
    SamplingRate rate = mSamplingRate;
    if (!step(rates, rate))
        return Error::Ok;
    // The owning set applies the rate, so this method does not touch mSamplingRate itself. The
    // set's result is passed on, while a step that was not possible gives Ok.
    return owner->SetSamplingRate(mSensor, rate);
}

int ZSensorSettings::TruncateSamplingRate(SamplingRate& rate)
{
    if (mSensor == nullptr)
        return true;
    const double slowest = mSensor->GetSlowestSamplePeriod();
    if (slowest != 0.0 && IsSlower(Seconds(rate), slowest))
    {
        rate = SamplingRateOrder::FromPeriod(slowest);
        return true;
    }
    // The second argument is fixed here, while UpdateValidSamplingRates passes whether the current
    // settings use fast monitoring, so the two may work with different limits.
    const double fastest = mSensor->GetFastestSamplePeriod(true, true);
    if (IsSlower(fastest, Seconds(rate)))
        rate = SamplingRateOrder::FromPeriod(fastest);
    return true;
}

QString ZSensorSettings::toString() const
{
    QString text;
    QTextStream stream(&text);
    stream << "[" << (mSensor != nullptr ? mSensor->GetName() : QString())
           << "], SR = " << mSamplingRate.toString();
    stream.flush();
    return text;
}

// Rebuilds the cached list, which has to be repeated when the sensor's limits or the current
// recording mode change. Both limits are inclusive: with 1 s and 0.01 s, the rungs 1 s, 0.1 s and
// 0.01 s stay, while 2 s and 0.005 s drop out.
void ZSensorSettings::UpdateValidSamplingRates()
{
    mValidSamplingRates.clear();
    if (mSensor == nullptr)
        return;
    double slowest = mSensor->GetSlowestSamplePeriod();
    // A slowest period of zero or less means no limit, so the largest double lets every slow rung
    // through.
    if (slowest <= 0.0)
        slowest = std::numeric_limits<double>::max();
    const double fastest = mSensor->GetFastestSamplePeriod(true, CurrentSettingsFastMonitor());
    for (const SamplingRate& rung : ZExperimentSettings::GetSamplingRates())
    {
        const double period = Seconds(rung);
        if (!IsSlower(period, slowest) && !IsSlower(fastest, period))
            mValidSamplingRates.append(rung);
    }
}

bool ZSensorSettings::AreSensorsRelated(ZSensorSettings* other) const
{
    if (other == nullptr)
        return false;
    Vorlan::ISensor* mine = HardwareSensor(SensorID());
    Vorlan::ISensor* theirs = HardwareSensor(other->SensorID());
    if (mine == nullptr || theirs == nullptr)
        return false;
    // Only this sensor's list of associated sensors is consulted, not the other's.
    return mine->GetSensorsWithAssociatedSampleRates().contains(theirs);
}

void ZSensorSettings::AddRelatedSensor(ZSensorSettings* other)
{
    if (other == nullptr || other == this || !AreSensorsRelated(other))
        return;
    mRelatedSensors.insert(other->SensorID(), other);
    other->mRelatedSensors.insert(SensorID(), this);
    // The other sensor takes this one's rate, so the direction of the call matters: with this at
    // 0.01 s and other at 0.1 s, both end at 0.01 s.
    other->mSamplingRate = mSamplingRate;
}

void ZSensorSettings::RemoveRelatedSensors()
{
    const ExperimentUID mine = SensorID();
    // Only the other objects' maps change inside the loop, so this map can be walked without a
    // copy. That relies on AddRelatedSensor refusing to relate an object to itself.
    for (ZSensorSettings* other : qAsConst(mRelatedSensors))
        other->mRelatedSensors.remove(mine);
    mRelatedSensors.clear();
}

void ZSensorSettings::RemoveRelatedSensor(ZSensorSettings* other)
{
    if (other == nullptr)
        return;
    // Removing a key that is absent does nothing, so the call also works when only one side still
    // holds the link.
    mRelatedSensors.remove(other->SensorID());
    other->mRelatedSensors.remove(SensorID());
}
} // namespace ExperimentControls
