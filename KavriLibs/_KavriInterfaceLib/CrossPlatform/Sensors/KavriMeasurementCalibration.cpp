/*
 * Implements the calibration side of a measurement on top of three sources: a device-side
 * calibration driven by command bytes, the macro's two-point calibration, and the macro's
 * polynomial set. The set holds instrument slots under the low ids and experiment calibrations
 * from kFirstExperimentID upward, and one id is active. Adding, choosing, renaming or deleting
 * works on the set in memory and raises a change event on the hardware manager;
 * StoreInstrumentCalibration also writes to the sensor. The sensor receives one block with all
 * slots and the two-point values as a trailer. That block is built from memory without reading the
 * sensor first, so stored slots should be retrieved before anything is written back.
 */
#include "IInterface.h"
#include "KavriCalibrationBlock.h"
#include "KavriCalibrationData.h"
#include "ISensorHardware.h"
#include "KavriMacroSimpleCal.h"
#include "KavriMeasurement.h"
#include "KavriPolynomialOffsetCalibrationData.h"
#include "KavriSensor.h"
#include "ZHWResourceInfo.h"

namespace
{
// Supported-calibration bits.
constexpr int kTwoPointFlag = 1;
// Takes the place of the two-point bit instead of joining it: a factory two-point calibration
// reports 8 and nothing else.
constexpr int kFactoryFlag = 8;
// Both bits are reported together, so a measurement with a polynomial set answers 48.
constexpr int kPolynomialFlags = 16 | 32;
constexpr int kYsiFlag = 128;
constexpr int kConstantFlag = 256;
// Preferred calibration types.
constexpr int kPreferNone = 0;
constexpr int kPreferOnePoint = 1;
constexpr int kPreferTwoPoint = 2;
// Serves two cases in GetPreferredCalibrationType: the device-side calibration, and a two-point
// calibration that has the stored flag without the one-point flag.
constexpr int kPreferDevice = 3;
// The two-point macro's flags that pick the preferred type.
constexpr int kOnePointCalFlag = 1;
constexpr int kStoredCalFlag = 3;
// The device-side calibration's reference values and their command bytes.
constexpr double kYsiLow = 0.0;
// The setters compare with these references by equality, so 100.0 is accepted and 99.9 is refused.
constexpr double kYsiHigh = 100.0;
// The low reference has the higher byte, so the command cannot be worked out from the order of the
// values.
constexpr unsigned char kYsiPoint1Low = 0x31;
constexpr unsigned char kYsiPoint1High = 0x30;
constexpr unsigned char kYsiPoint2 = 0x32;

using CalData = KavriPolynomialOffsetCalibrationData::CalData;

// These numbers travel as plain ints in the event arguments, so receivers depend on them. They are
// written out because 4 is not used here; renumbering would change what receivers see.
enum ChangeKind : int
{
    Added = 0,
    Deleted = 1,
    Renamed = 2,
    Chosen = 3,
    StoredInSlot = 5
};

// The set's calibration id, null without a set or without that id.
const CalData* Stored(const KavriPolynomialOffsetCalibrationData* set, int id)
{
    return set != nullptr ? set->GetCalData(id) : nullptr;
}
} // namespace

// The exact kind test is what makes the static_cast valid. A macro of any other kind, even one
// derived from the two-point macro, gives null, and callers take null as "no two-point
// calibration".
KavriMacroSimpleCal* KavriMeasurement::SimpleCalibration() const
{
    return mMacro != nullptr && mMacro->GetKind() == KavriMacroKind::SimpleCal
               ? static_cast<KavriMacroSimpleCal*>(mMacro.get())
               : nullptr;
}

// Asks the macro itself instead of testing its kind, so null can mean either no macro or a macro
// without a set.
KavriPolynomialOffsetCalibrationData* KavriMeasurement::GetPolynomialCalibration() const
{
    return mMacro != nullptr ? mMacro->GetPolynomialCalibration() : nullptr;
}

KavriMacroSimpleCal* KavriMeasurement::BlockTwoPointCalibration() const
{
    if (mSensor == nullptr || mSensor->GetSensorID() != KavriSensor::kInstrumentCalibrationSensorID)
        return nullptr;
    // The two-point values belong to another measurement of the same sensor, looked up by id. It
    // may be absent, and its macro must again be exactly the two-point kind.
    KavriMeasurement* twoPoint = mSensor->FindMeasurement(KavriSensor::kBlockTwoPointMeasurementID);
    return twoPoint != nullptr ? twoPoint->SimpleCalibration() : nullptr;
}

void KavriMeasurement::RaisePolynomialCalibrationChanged(int kind, int first, int second)
{
    // With no manager or no listener the event is skipped without a sign to the caller. The
    // methods here change the set before they call this, so their change stands either way.
    ISensorHardware* hardware = GetHardware();
    if (hardware == nullptr || !hardware->PolynomialCalibrationChanged.HasDelegates())
        return;
    Vorlan::PolynomialCalibrationChangedEventArgs args(this, kind, first, second);
    hardware->PolynomialCalibrationChanged.Raise(*hardware, args);
}

bool KavriMeasurement::SendYsiCommand(unsigned char command)
{
    Vorlan::IInterface* iface = mSensor != nullptr ? mSensor->GetInterface() : nullptr;
    if (iface == nullptr)
        return false;
    // Sends exactly one byte, the command itself, with nothing after it.
    iface->WriteSpiDataToSensor(FirstChannelIndex(), 1, &command);
    return true;
}

int KavriMeasurement::GetSupportedCalibrationFlags()
{
    // The first match decides and the answers are not combined. A measurement with the device-side
    // flag and a polynomial set reports 128, not 128 with 48 added.
    if (mYsiCalibration)
        return kYsiFlag;
    if (mConstantCalibration)
        return kConstantFlag;
    if (GetPolynomialCalibration() != nullptr)
        return kPolynomialFlags;
    if (KavriMacroSimpleCal* cal = SimpleCalibration())
        return cal->IsFactory() ? kFactoryFlag : kTwoPointFlag;
    return 0;
}

int KavriMeasurement::GetPreferredCalibrationType()
{
    if (mYsiCalibration)
        return kPreferDevice;
    KavriMacroSimpleCal* cal = SimpleCalibration();
    // A polynomial macro ends here too, because SimpleCalibration gives null for it. Its preferred
    // type is therefore 0 although it supports calibration.
    if (cal == nullptr || cal->IsFactory())
        return kPreferNone;
    // The two flags give four outcomes: one-point and stored gives 1, one-point alone gives 2,
    // stored alone gives 3, and neither gives 0.
    const bool stored = cal->GetCalFlag(kStoredCalFlag);
    if (cal->GetCalFlag(kOnePointCalFlag))
        return stored ? kPreferOnePoint : kPreferTwoPoint;
    return stored ? kPreferDevice : kPreferNone;
}

bool KavriMeasurement::GetCalibrationPoint1(double& input, double& calibrated)
{
    if (mYsiCalibration)
    {
        // The reference is the answer on both sides, 0.0 in and 0.0 out; no reading is taken. When
        // the method returns false instead, the caller's variables stay untouched.
        input = calibrated = kYsiLow;
        return true;
    }
    KavriMacroSimpleCal* cal = SimpleCalibration();
    if (cal == nullptr)
        return false;
    cal->GetCalibrationPoint1(input, calibrated);
    return true;
}

bool KavriMeasurement::GetCalibrationPoint2(double& input, double& calibrated)
{
    if (mYsiCalibration)
    {
        input = calibrated = kYsiHigh;
        return true;
    }
    KavriMacroSimpleCal* cal = SimpleCalibration();
    if (cal == nullptr)
        return false;
    cal->GetCalibrationPoint2(input, calibrated);
    return true;
}

bool KavriMeasurement::GetStandardCalibrationPoints(double& input1, double& calibrated1, double& input2,
                                                    double& calibrated2)
{
    // There is no device-side branch here, so the answer depends on the macro alone and the four
    // outputs are unchanged on false.
    KavriMacroSimpleCal* cal = SimpleCalibration();
    if (cal == nullptr)
        return false;
    cal->GetStandardCalibrationPoints(input1, calibrated1, input2, calibrated2);
    return true;
}

bool KavriMeasurement::CanStoreCalibration()
{
    if (mSensor == nullptr)
        return false;
    // Storage exists in two forms: the calibration block of the one sensor id, or an interface
    // that keeps user calibrations. A sensor with neither cannot store, whatever its macro.
    if (mSensor->GetSensorID() != KavriSensor::kInstrumentCalibrationSensorID &&
        mSensor->GetUserCalibrationInterface() == nullptr)
        return false;
    return SimpleCalibration() != nullptr;
}

QString KavriMeasurement::GetMeasurementUnitName(bool ofInput)
{
    ZData::UnitType::Enum unit = mUnitType;
    if (ofInput)
    {
        // A measurement without an input falls to None here and so gets the default units name,
        // not its own unit.
        Vorlan::IMeasurement* input = GetInputMeasurement();
        unit = input != nullptr ? input->GetUnitType() : ZData::UnitType::None;
    }
    if (unit == ZData::UnitType::None)
        return sDefaultUnitsName;
    // Must come before the lookup, since the custom marker stands for the text kept in this object
    // and not for a unit with a localized name.
    if (unit == kCustomUnitType)
        return mCustomCalibrationUnit;
    return ZHWResourceInfo::Instance()->GetLocalizedUnitName(unit);
}

int KavriMeasurement::GetCurrentInstrumentCalibration()
{
    KavriPolynomialOffsetCalibrationData* set = GetPolynomialCalibration();
    // Zero is also the id of the first slot, so the result alone does not tell "no set" from "slot
    // 0 active". GetSupportedCalibrationFlags can separate the two.
    return set != nullptr ? set->GetActiveID() : 0;
}

bool KavriMeasurement::CalibrationCoefficientsDisabled()
{
    KavriPolynomialOffsetCalibrationData* set = GetPolynomialCalibration();
    return set != nullptr && set->CoefficientsDisabled();
}

int KavriMeasurement::EnumerateInstrumentCalibrations(QList<int>& ids)
{
    // Leaves before the list is cleared, so without a set the caller's ids keep their old content
    // and just the returned 0 is valid.
    if (GetPolynomialCalibration() == nullptr)
        return 0;
    ids.clear();
    // Lists all slots, filled or not. GetCalibrationName supplies a placeholder for an empty one,
    // while GetCalibrationCoefficients returns false for it.
    for (int id = 0; id < KavriPolynomialOffsetCalibrationData::kInstrumentSlots; ++id)
        ids.append(id);
    return ids.size();
}

int KavriMeasurement::EnumerateExperimentCalibrations(QList<int>& ids)
{
    KavriPolynomialOffsetCalibrationData* set = GetPolynomialCalibration();
    if (set == nullptr)
        return 0;
    ids.clear();
    // Slots and experiment calibrations share one container, so the ids below kFirstExperimentID
    // have to be filtered out here.
    for (const auto& entry : set->GetCalibrations())
        if (entry.first >= KavriPolynomialOffsetCalibrationData::kFirstExperimentID)
            ids.append(entry.first);
    return ids.size();
}

bool KavriMeasurement::GetCalibrationName(int id, QString& name)
{
    KavriPolynomialOffsetCalibrationData* set = GetPolynomialCalibration();
    if (set == nullptr)
        return false;
    if (const CalData* cal = set->GetCalData(id))
    {
        name = cal->Name;
        return true;
    }
    // An experiment calibration exists only if it was added, so an unknown id is an error. A slot
    // exists even when empty and goes on to get the placeholder name.
    if (id >= KavriPolynomialOffsetCalibrationData::kFirstExperimentID)
        return false;
    name = sEmptyCalibrationNameFormat;
    // Replaces each %1 in the copied format. A format without that mark gives all empty slots the
    // same name.
    name.replace(QLatin1String("%1"), QString::number(id));
    return true;
}

bool KavriMeasurement::GetCalibrationCoefficients(int id, QList<double>& coefficients)
{
    // Covers both a missing set and an unknown or empty id; in either case the caller's list is
    // left as it was.
    const CalData* cal = Stored(GetPolynomialCalibration(), id);
    if (cal == nullptr)
        return false;
    coefficients = cal->Coefficients;
    return true;
}

bool KavriMeasurement::GetCalibrationUnits(int id, ZData::UnitType::Enum& independent,
                                           ZData::UnitType::Enum& dependent)
{
    const CalData* cal = Stored(GetPolynomialCalibration(), id);
    if (cal == nullptr)
        return false;
    independent = cal->IndUnits;
    dependent = cal->DepUnits;
    return true;
}

bool KavriMeasurement::GetCalibrationCreationTime(int id, QDateTime& created)
{
    const CalData* cal = Stored(GetPolynomialCalibration(), id);
    if (cal == nullptr)
        return false;
    created = cal->DateTime;
    return true;
}

bool KavriMeasurement::SetCalibrationPoint1(double input, double calibrated)
{
    if (mYsiCalibration)
    {
        // The first device point may be taken at either reference, and any other value is refused
        // before a byte is sent. The input argument plays no part, as the sensor takes its own
        // reading.
        if (calibrated != kYsiLow && calibrated != kYsiHigh)
            return false;
        return SendYsiCommand(calibrated == kYsiLow ? kYsiPoint1Low : kYsiPoint1High);
    }
    KavriMacroSimpleCal* cal = SimpleCalibration();
    if (cal == nullptr)
        return false;
    // Two points at one input define no line: the measurement would stop producing values.
    double otherInput = 0.0, otherCalibrated = 0.0;
    cal->GetCalibrationPoint2(otherInput, otherCalibrated);
    // The check is against the current second point, so order matters when both move. To go from
    // inputs 1 and 4 to inputs 4 and 7, set the second point to 7 first; starting with the first
    // point at 4 would be refused.
    if (input == otherInput)
        return false;
    cal->SetCalibrationPoint1(input, calibrated);
    return true;
}

bool KavriMeasurement::SetCalibrationPoint2(double input, double calibrated)
{
    // The short circuit keeps the command from being sent for any value other than the high
    // reference.
    if (mYsiCalibration)
        return calibrated == kYsiHigh && SendYsiCommand(kYsiPoint2);
    KavriMacroSimpleCal* cal = SimpleCalibration();
    if (cal == nullptr)
        return false;
    double otherInput = 0.0, otherCalibrated = 0.0;
    cal->GetCalibrationPoint1(otherInput, otherCalibrated);
    // The same rule seen from the other side: the new second input must differ from the first
    // point as it is now. The calibrated values may be equal.
    if (input == otherInput)
        return false;
    cal->SetCalibrationPoint2(input, calibrated);
    return true;
}

bool KavriMeasurement::RestoreFactoryDefault()
{
    // The device-side calibration is reset by the sensor's own command, which reports no result.
    if (mYsiCalibration)
        return false;
    KavriMacroSimpleCal* cal = SimpleCalibration();
    if (cal == nullptr)
        return false;
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    cal->GetStandardCalibrationPoints(x1, y1, x2, y2);
    // Goes to the macro directly, past the checks in this class's setters. With a current second
    // input of 0 and a standard first input of 0, SetCalibrationPoint1 would refuse the first step
    // although the finished pair is valid.
    cal->SetCalibrationPoint1(x1, y1);
    cal->SetCalibrationPoint2(x2, y2);
    // Where the interface keeps user calibrations, the stored one has to go as well, and the
    // result is that of the removal. The points in memory are already reset by then, even if the
    // removal fails.
    if (mSensor != nullptr && mSensor->GetUserCalibrationInterface() != nullptr)
        return DeleteCalibration();
    return true;
}

bool KavriMeasurement::StoreCalibration()
{
    if (mSensor == nullptr)
        return false;
    // Decides between the two forms of storage. The block sensor, or a measurement without a
    // two-point macro, goes on to the polynomial holder below.
    if (mSensor->GetSensorID() != KavriSensor::kInstrumentCalibrationSensorID &&
        SimpleCalibration() != nullptr)
    {
        // The interface stores the two-point calibration it reads from the sensor on an empty write.
        Vorlan::IInterface* iface = mSensor->GetUserCalibrationInterface();
        return iface != nullptr && iface->WriteRawUserCalDataToSensor(FirstChannelIndex(), 0, nullptr);
    }
    // The polynomial set may belong to another measurement of this sensor, so storing a two-point
    // calibration here writes the whole block, with the slots as well as the two points.
    KavriMeasurement* holder = mSensor->FindMeasurement(KavriSensor::kInstrumentCalibrationMeasurementID);
    return holder != nullptr && holder->StoreInstrumentCalibrationsToSensor();
}

bool KavriMeasurement::DeleteCalibration()
{
    Vorlan::IInterface* iface = mSensor != nullptr ? mSensor->GetUserCalibrationInterface() : nullptr;
    // Without an interface that keeps user calibrations there is nothing to remove, and that
    // counts as success.
    return iface == nullptr || iface->RemoveUserCalForChannel(FirstChannelIndex());
}

bool KavriMeasurement::DisableCalibrationCoefficients()
{
    KavriPolynomialOffsetCalibrationData* set = GetPolynomialCalibration();
    if (set == nullptr)
        return false;
    // Passes a switch to the set; the entries and the active id are not touched from here, and
    // RestoreCalibrationCoefficients turns the switch back. Neither method raises a change event.
    set->SetCoefficientsDisabled(true);
    return true;
}

bool KavriMeasurement::RestoreCalibrationCoefficients()
{
    KavriPolynomialOffsetCalibrationData* set = GetPolynomialCalibration();
    if (set == nullptr)
        return false;
    set->SetCoefficientsDisabled(false);
    return true;
}

int KavriMeasurement::AddExperimentCalibration(const QString& name, const QList<double>& coefficients,
                                               ZData::UnitType::Enum independent,
                                               ZData::UnitType::Enum dependent, const QDateTime& created,
                                               bool activate, int id)
{
    KavriPolynomialOffsetCalibrationData* set = GetPolynomialCalibration();
    if (set == nullptr)
        return 0;
    // Has to be read before activation, which replaces the active id. The event carries it so that
    // listeners know what was active earlier.
    const int previous = set->GetActiveID();
    const int added = set->AddCalData(CalData{name, created, independent, dependent, coefficients}, id);
    // Uses the id returned by the set and not the requested one. The event follows even without
    // activation, so a listener cannot conclude from it that the new calibration is active.
    if (activate)
        set->SetActiveCal(added);
    RaisePolynomialCalibrationChanged(Added, added, previous);
    return added;
}

bool KavriMeasurement::ChooseInstrumentCalibration(int id)
{
    KavriPolynomialOffsetCalibrationData* set = GetPolynomialCalibration();
    if (set == nullptr)
        return false;
    // Taken before the switch for the event's second value: going from slot 0 to slot 2 raises
    // Chosen with 2 and 0.
    const int previous = set->GetActiveID();
    const bool chosen = set->SetActiveCal(id);
    RaisePolynomialCalibrationChanged(Chosen, id, previous);
    return chosen;
}

bool KavriMeasurement::RenameInstrumentCalibration(int id, const QString& name)
{
    const CalData* stored = Stored(GetPolynomialCalibration(), id);
    if (stored == nullptr)
        return false;
    // The stored entry is read-only and belongs to the set, so the name is changed in a copy that
    // then replaces the whole entry, keeping coefficients, units and time.
    CalData renamed = *stored;
    renamed.Name = name;
    // Changes the set in memory. A renamed slot keeps its old name on the sensor until the slots
    // are stored again.
    GetPolynomialCalibration()->SetCalData(id, renamed);
    RaisePolynomialCalibrationChanged(Renamed, id, id);
    return true;
}

bool KavriMeasurement::DeleteInstrumentCalibration(int id)
{
    KavriPolynomialOffsetCalibrationData* set = GetPolynomialCalibration();
    // Slots are refused here; they are emptied through StoreInstrumentCalibration with source -1,
    // which also updates the sensor.
    if (set == nullptr || id < KavriPolynomialOffsetCalibrationData::kFirstExperimentID)
        return false;
    set->RemoveCalData(id);
    RaisePolynomialCalibrationChanged(Deleted, id, id);
    return true;
}

bool KavriMeasurement::StoreInstrumentCalibration(int source, int slot)
{
    constexpr int kClearSlot = -1;
    KavriPolynomialOffsetCalibrationData* set = GetPolynomialCalibration();
    // All conditions are tested before the set is touched, so a refusal here changes nothing. A
    // slot is not accepted as source, which leaves experiment calibrations and the clearing value
    // -1.
    if (set == nullptr ||
        (source < KavriPolynomialOffsetCalibrationData::kFirstExperimentID && source != kClearSlot) ||
        slot < 0 || slot >= KavriPolynomialOffsetCalibrationData::kInstrumentSlots || mSensor == nullptr ||
        mSensor->GetInterface() == nullptr)
        return false;
    // Clearing removes the slot's entry, while storing puts a copy into it. The experiment
    // calibration stays in the set under its own id.
    if (source == kClearSlot)
        set->RemoveCalData(slot);
    else if (const CalData* stored = set->GetCalData(source))
        set->SetCalData(slot, CalData(*stored));
    else
        return false;
    // Raised before the sensor is written, so listeners already see the new slot content. If the
    // write then fails, the method returns false but the slot in memory keeps the change.
    RaisePolynomialCalibrationChanged(StoredInSlot, source, slot);
    return StoreInstrumentCalibrationsToSensor();
}

void KavriMeasurement::SetGenericMeasurementType(ZData::GenericMeasurementType::Enum type,
                                                 const QString& text)
{
    mGenericType = type;
    if (type == ZData::GenericMeasurementType::Custom)
        mCustomGenericTypeText = text;
}

void KavriMeasurement::SetCalibrationUnitType(ZData::UnitType::Enum unit)
{
    mUnitType = mDefaultUnit = unit;
}

void KavriMeasurement::SetCustomCalibrationUnit(const QString& unit)
{
    // Unit and default unit both take the marker, and the cast is needed because the marker is an
    // int.
    mUnitType = mDefaultUnit = static_cast<ZData::UnitType::Enum>(kCustomUnitType);
    mCustomCalibrationUnit = unit;
}

double KavriMeasurement::GetOffsetZeroValue()
{
    KavriCalibrationData* zero = mMacro != nullptr ? mMacro->GetZeroCalibration() : nullptr;
    // Zero is returned for a real offset of 0.0 and also when there is no usable zero calibration.
    return mOffsetZero && zero != nullptr ? zero->GetOffset() : 0.0;
}

void KavriMeasurement::SetOffsetZeroValue(double offset)
{
    KavriCalibrationData* zero = mMacro != nullptr ? mMacro->GetZeroCalibration() : nullptr;
    // The first argument is fixed at 1.0, so this path varies nothing but the offset.
    if (mOffsetZero && zero != nullptr)
        zero->SetCal(1.0, offset);
}

bool KavriMeasurement::StoreInstrumentCalibrationsToSensor()
{
    KavriPolynomialOffsetCalibrationData* set = GetPolynomialCalibration();
    Vorlan::IInterface* iface = mSensor != nullptr ? mSensor->GetInterface() : nullptr;
    if (set == nullptr || iface == nullptr)
        return false;
    KavriCalibrationBlock block;
    // Empty slots are skipped and stay unset in the block, which starts out fresh on each call.
    for (int k = 0; k < KavriCalibrationBlock::kSlotCount; ++k)
        if (const CalData* cal = set->GetCalData(k))
            block.calibrations[k] = *cal;
    if (KavriMacroSimpleCal* cal = BlockTwoPointCalibration())
    {
        // The trailer runs input 1, calibrated 1, input 2, calibrated 2. Points (0, 0) and (5, 10)
        // are stored as 0, 0, 5, 10, and the retrieving method must read them in the same order.
        cal->GetCalibrationPoint1(block.trailer[0], block.trailer[1]);
        cal->GetCalibrationPoint2(block.trailer[2], block.trailer[3]);
    }
    // Kept in a named variable because constData points into it and must stay valid during the
    // write.
    const QByteArray bytes = block.Write();
    return iface->WriteRawUserCalDataToSensor(FirstChannelIndex(), bytes.size(), bytes.constData());
}

bool KavriMeasurement::RetrieveInstrumentCalibrationsFromSensor()
{
    KavriPolynomialOffsetCalibrationData* set = GetPolynomialCalibration();
    Vorlan::IInterface* iface = mSensor != nullptr ? mSensor->GetInterface() : nullptr;
    if (set == nullptr || iface == nullptr)
        return false;
    // Allocated at full size beforehand, because the interface fills the buffer through a raw
    // pointer and cannot enlarge it.
    QByteArray bytes(KavriCalibrationBlock::kSize, '\0');
    if (!iface->ReadRawUserCalDataFromSensor(FirstChannelIndex(), bytes.size(), bytes.data()))
        return false;
    // A sensor that never stored calibrations holds no block: nothing to take, nothing wrong.
    KavriCalibrationBlock block;
    if (!block.Read(bytes))
        return true;
    // Just the filled slots are taken over. A slot that is empty on the sensor does not clear an
    // entry the set already has under that id.
    for (int k = 0; k < KavriCalibrationBlock::kSlotCount; ++k)
        if (block.calibrations[k])
            set->SetCalData(k, *block.calibrations[k]);
    if (KavriMacroSimpleCal* cal = BlockTwoPointCalibration())
    {
        // Both points go straight to the macro, since checking the first against the old second
        // could refuse a pair that is valid once complete. This method raises no change event
        // itself.
        cal->SetCalibrationPoint1(block.trailer[0], block.trailer[1]);
        cal->SetCalibrationPoint2(block.trailer[2], block.trailer[3]);
    }
    return true;
}
