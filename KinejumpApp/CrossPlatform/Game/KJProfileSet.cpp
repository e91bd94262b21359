/*
 * Keeps the paired position and velocity challenges in step with the hardware and the repository.
 * Construction looks up the sensor's measurements by type and suppresses those not being matched.
 * Changing the current index replaces both old targets with the new ones in the repository, so the
 * old identifiers must be read before the index moves. Toggling the active list changes only
 * suppression and leaves the index and targets alone. Without hardware or a repository the lookups
 * find nothing and the related steps are skipped.
 */
#include "KJProfileSet.h"
#include "IDataMeasurement.h"
#include "IMeasurement.h"
#include "IRepository.h"
#include "ISensor.h"
#include "ISensorMeasurement.h"
#include "IVorlan.h"
#include "KJStrings.h"
#include "ZResourceManager.h"

#include <QDomElement>

namespace
{
// Goes from a data source identifier through the repository's sensor measurement to the hardware
// object. Null comes back if any link is absent, and Suppress then does nothing.
Vorlan::IMeasurement* HardwareMeasurementOf(const ExperimentUID& id)
{
    ZData::IRepository* repository = ZData::Repository();
    if (repository == nullptr || id.IsNull())
        return nullptr;
    ZData::ISensorMeasurement* measurement = repository->GetSensorMeasurement(id);
    return measurement != nullptr ? measurement->GetVorlanMeasurement() : nullptr;
}

void Suppress(const ExperimentUID& id, bool suppressed)
{
    if (Vorlan::IMeasurement* measurement = HardwareMeasurementOf(id))
        measurement->SetDataSuppressed(suppressed);
}

void NameSources(const QList<KJProfile>& profiles, unsigned int format)
{
    ZData::IRepository* repository = ZData::Repository();
    if (repository == nullptr)
        return;
    const QString text = ZResourceManager::sInstance.LoadStringResource(format);
    // The number follows the position in the list, not the count of sources found: if the second
    // of three is absent, the others are still numbered 1 and 3.
    for (int i = 0; i < profiles.size(); ++i)
        if (ZData::IDataSource* source = repository->GetDataSource(profiles[i].UedId))
            source->SetLongName(text.arg(i + 1));
}
} // namespace

// The index starts at 0 even when the lists are empty; the getters check the range and return a
// default profile in that case.
KJProfileSet::KJProfileSet(const ExperimentUID& sensorId, const QList<KJProfile>& positions,
                           const QList<KJProfile>& velocities)
    : mSensorId(sensorId), mPositionProfiles(positions), mVelocityProfiles(velocities), mCurrentIndex(0)
{
    Vorlan::IVorlan* hardware = Vorlan::Hardware();
    ZData::IRepository* repository = ZData::Repository();
    Vorlan::ISensor* sensor = hardware != nullptr ? hardware->GetSensor(sensorId) : nullptr;
    if (sensor != nullptr && repository != nullptr)
    {
        // Each hardware measurement is matched to its repository counterpart by identifier, and
        // the counterpart's type decides which member receives it. If two share a type, the later
        // one wins; a type that does not occur leaves its member as constructed.
        for (Vorlan::IMeasurement* hardwareMeasurement : sensor->Measurements())
        {
            if (hardwareMeasurement == nullptr)
                continue;
            ZData::IDataMeasurement* measurement =
                repository->GetDataMeasurement(hardwareMeasurement->GetEUID());
            if (measurement == nullptr)
                continue;
            switch (int(measurement->GetGenericMeasurementType()))
            {
            case PositionMeasurementType:
                mPositionId = measurement->GetDataSourceID();
                break;
            case VelocityMeasurementType:
                mVelocityId = measurement->GetDataSourceID();
                break;
            case AccelerationMeasurementType:
                mAccelerationId = measurement->GetDataSourceID();
                break;
            default:
                break;
            }
        }
    }
    // Must follow the loop, since it acts on the identifiers found there. Position is active by
    // default, so velocity and acceleration are held back at first.
    UpdateDataSuppression();
}

KJProfileSet KJProfileSet::FromElement(const QDomElement& element)
{
    QList<KJProfile> positions;
    QList<KJProfile> velocities;
    // Document order is kept within each list and creates the pairing. Profile types 6, 13, 6 give
    // two positions and one velocity: the first two elements share index 0, and the third has no
    // counterpart at index 1.
    for (QDomElement child = element.firstChildElement(QStringLiteral("Profile")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("Profile")))
        (KJProfile::IsPositionElement(child) ? positions : velocities).append(KJProfile::FromElement(child));
    ExperimentUID sensorId;
    if (!ExperimentUID::TryParse(element.attribute(QStringLiteral("ProfileSetId")), sensorId))
        sensorId = ExperimentUID::Null;
    return KJProfileSet(sensorId, positions, velocities);
}

KJProfile KJProfileSet::GetCurrentProfile() const
{
    const QList<KJProfile>& list = ActiveList();
    // Only the active list is checked, so after a toggle the same index may lie past the end of a
    // shorter list and give a default profile.
    return mCurrentIndex >= 0 && mCurrentIndex < list.size() ? list[mCurrentIndex] : KJProfile();
}

KJProfile KJProfileSet::GetPositionProfile(int index) const
{
    return index >= 0 && index < mPositionProfiles.size() ? mPositionProfiles[index] : KJProfile();
}

KJProfile KJProfileSet::GetVelocityProfile(int index) const
{
    return index >= 0 && index < mVelocityProfiles.size() ? mVelocityProfiles[index] : KJProfile();
}

bool KJProfileSet::IndexValidInBothLists(int index) const
{
    // Guards the operations that read both lists with one index. With three positions and two
    // velocities, index 2 is rejected.
    return index >= 0 && index < mPositionProfiles.size() && index < mVelocityProfiles.size();
}

// Returns to the first position challenge, whichever list was active. With no positions the index
// becomes -1, which the getters answer with a default profile.
void KJProfileSet::SelectFirst()
{
    // Both old targets are saved here because the index that finds them is overwritten below. If
    // the index was not valid in both lists, there is nothing to replace.
    const bool remembered = IndexValidInBothLists(mCurrentIndex);
    const ExperimentUID oldPosition = remembered ? mPositionProfiles[mCurrentIndex].UedId : ExperimentUID();
    const ExperimentUID oldVelocity = remembered ? mVelocityProfiles[mCurrentIndex].UedId : ExperimentUID();
    mPositionActive = true;
    mCurrentIndex = mPositionProfiles.isEmpty() ? -1 : 0;
    UpdateDataSuppression();
    if (remembered)
        ReplaceTargetReferences(oldPosition, oldVelocity);
}

void KJProfileSet::ToggleMeasurement()
{
    // The index stays, so the counterpart challenge becomes current. No targets need replacing,
    // because a selection replaces those of both lists together.
    mPositionActive = !mPositionActive;
    UpdateDataSuppression();
}

// Searches the active list only and takes the first match; an unknown identifier leaves the
// selection as it was.
void KJProfileSet::SelectProfile(const ExperimentUID& targetId)
{
    if (!IndexValidInBothLists(mCurrentIndex))
        return;
    const ExperimentUID oldPosition = mPositionProfiles[mCurrentIndex].UedId;
    const ExperimentUID oldVelocity = mVelocityProfiles[mCurrentIndex].UedId;
    const QList<KJProfile>& list = ActiveList();
    for (int i = 0; i < list.size(); ++i)
    {
        if (list[i].UedId == targetId)
        {
            mCurrentIndex = i;
            ReplaceTargetReferences(oldPosition, oldVelocity);
            return;
        }
    }
}

void KJProfileSet::SetCurrentIndex(int index)
{
    // The current index must be valid to read the old targets and the new one to read their
    // replacements; otherwise nothing changes.
    if (!IndexValidInBothLists(mCurrentIndex) || !IndexValidInBothLists(index))
        return;
    const ExperimentUID oldPosition = mPositionProfiles[mCurrentIndex].UedId;
    const ExperimentUID oldVelocity = mVelocityProfiles[mCurrentIndex].UedId;
    mCurrentIndex = index;
    ReplaceTargetReferences(oldPosition, oldVelocity);
}

// Call this after mCurrentIndex has moved, passing the targets that were current before. Going
// from index 2 to 0 replaces position target 2 with target 0, and the velocity targets likewise.
void KJProfileSet::ReplaceTargetReferences(const ExperimentUID& oldPositionTarget,
                                           const ExperimentUID& oldVelocityTarget)
{
    ZData::IRepository* repository = ZData::Repository();
    if (repository == nullptr || !IndexValidInBothLists(mCurrentIndex))
        return;
    const ExperimentUID& position = mPositionProfiles[mCurrentIndex].UedId;
    const ExperimentUID& velocity = mVelocityProfiles[mCurrentIndex].UedId;
    // Neighbouring challenges may share a target, and selecting the current one again changes
    // nothing; both cases skip the replacement.
    if (position != oldPositionTarget)
        repository->ReplaceDataSource(oldPositionTarget, position, false);
    if (velocity != oldVelocityTarget)
        repository->ReplaceDataSource(oldVelocityTarget, velocity, false);
}

// Position and velocity get opposite settings, so they are not both let through, while
// acceleration is held back in either mode. Call it after each change of mPositionActive.
void KJProfileSet::UpdateDataSuppression()
{
    Suppress(mAccelerationId, true);
    Suppress(mPositionId, !mPositionActive);
    Suppress(mVelocityId, mPositionActive);
}

void KJProfileSet::NameTargets()
{
    NameSources(mPositionProfiles, KJStrings::PositionTargetFormat);
    NameSources(mVelocityProfiles, KJStrings::VelocityTargetFormat);
}

void KJProfileSet::SetVelocitySmoothing(int smoothing)
{
    Vorlan::IVorlan* hardware = Vorlan::Hardware();
    if (mVelocityProfiles.isEmpty() || hardware == nullptr)
        return;
    // The measurement comes from the first velocity challenge rather than from mVelocityId, and it
    // is compared with the hardware's own identifiers, so no repository is needed.
    const ExperimentUID measurementId = mVelocityProfiles.first().DependentAxisId;
    Vorlan::ISensor* sensor = hardware->GetSensor(mSensorId);
    if (sensor == nullptr)
        return;
    for (Vorlan::IMeasurement* measurement : sensor->Measurements())
    {
        if (measurement != nullptr && measurement->GetEUID() == measurementId)
        {
            measurement->SetSmoothing(smoothing);
            return;
        }
    }
}

void KJProfileSet::GetProfileIcons(QList<QPair<ExperimentUID, QString>>& icons) const
{
    // Entries are appended without clearing the list, so a caller that reuses one must empty it
    // first.
    for (const KJProfile& profile : ActiveList())
        icons.append(qMakePair(profile.UedId, QStringLiteral("qrc:/Resources/Images/") + profile.IconName));
}
