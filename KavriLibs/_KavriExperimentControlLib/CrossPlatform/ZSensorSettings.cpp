#include "ZSensorSettings.h"
#include "IExperimentControl.h"
#include "IExperimentSettings.h"
#include "ISensor.h"
#include "IVorlan.h"
#include "ZExperimentSettings.h"
#include <QDebug>
#include <QTextStream>
#include <limits>

namespace ExperimentControls
{
namespace
{
// Two periods are one rung when they differ by less than this, in seconds.
constexpr double kPeriodTolerance = 2.220446049250313e-16;

SamplingRate SecondsRate(double period)
{
    return SamplingRate(period, ZData::UnitType::Seconds);
}

double Seconds(const SamplingRate& rate)
{
    return rate.toSeconds().GetRealOrNaN();
}

// Slower means a longer period.
bool IsSlower(double period, double than)
{
    return period - than >= kPeriodTolerance;
}

bool CurrentSettingsFastMonitor()
{
    IExperimentControl* control = ExperimentControl();
    IExperimentSettings* current = control != nullptr ? control->GetCurrentSettings() : nullptr;
    return current != nullptr && current->GetRecordingMode() == ZData::RecordingMode::FastMonitor;
}

Vorlan::ISensor* HardwareSensor(const ExperimentUID& id)
{
    Vorlan::IVorlan* hardware = Vorlan::Hardware();
    return hardware != nullptr ? hardware->GetSensor(id) : nullptr;
}
} // namespace

ZSensorSettings::ZSensorSettings(unsigned int settingsID, Vorlan::ISensorInfo* sensor)
    : mTrueSamplingRate(0.0, ZData::UnitType::None), mSensor(sensor), mSettingsID(settingsID)
{
    if (mSensor != nullptr)
    {
        const double period = mSensor->GetDefaultSamplePeriod();
        mSamplingRate = period == 1.0 ? SamplingRate(1.0, ZData::UnitType::Hertz) : SecondsRate(period);
    }
    UpdateValidSamplingRates();
}

ZSensorSettings::~ZSensorSettings()
{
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
    return mSensor != nullptr ? mSensor->GetEUID() : ExperimentUID();
}

void ZSensorSettings::Save(QDomElement&) {}

void ZSensorSettings::Open(QDomElement&) {}

bool ZSensorSettings::GetIsConnected() const
{
    return mSensor != nullptr && mSensor->IsSensorConnected();
}

int ZSensorSettings::SetSamplingRate(SamplingRate rate, bool)
{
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

int ZSensorSettings::ZeroSensor()
{
    return Error::NotImplemented;
}

int ZSensorSettings::IncreaseSamplingRate()
{
    return Error::NotImplemented;
}

int ZSensorSettings::DecreaseSamplingRate()
{
    return Error::NotImplemented;
}

int ZSensorSettings::TruncateSamplingRate(SamplingRate& rate)
{
    if (mSensor == nullptr)
        return true;
    const double slowest = mSensor->GetSlowestSamplePeriod();
    if (slowest != 0.0 && IsSlower(Seconds(rate), slowest))
    {
        rate = SecondsRate(slowest);
        return true;
    }
    const double fastest = mSensor->GetFastestSamplePeriod(true, true);
    if (IsSlower(fastest, Seconds(rate)))
        rate = SecondsRate(fastest);
    return true;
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
            copy = SecondsRate(sensor->GetSamplePeriod(true));
        }
    }
    mSamplingRate = copy;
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

void ZSensorSettings::UpdateValidSamplingRates()
{
    mValidSamplingRates.clear();
    if (mSensor == nullptr)
        return;
    double slowest = mSensor->GetSlowestSamplePeriod();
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
    return mine->GetSensorsWithAssociatedSampleRates().contains(theirs);
}

void ZSensorSettings::AddRelatedSensor(ZSensorSettings* other)
{
    if (other == nullptr || other == this || !AreSensorsRelated(other))
        return;
    mRelatedSensors.insert(other->SensorID(), other);
    other->mRelatedSensors.insert(SensorID(), this);
    other->mSamplingRate = mSamplingRate;
}

void ZSensorSettings::RemoveRelatedSensors()
{
    const ExperimentUID mine = SensorID();
    for (ZSensorSettings* other : qAsConst(mRelatedSensors))
        other->mRelatedSensors.remove(mine);
    mRelatedSensors.clear();
}

void ZSensorSettings::RemoveRelatedSensor(ZSensorSettings* other)
{
    if (other == nullptr)
        return;
    mRelatedSensors.remove(other->SensorID());
    other->mRelatedSensors.remove(SensorID());
}
} // namespace ExperimentControls
