/*
 * Gives one sensor quantity a single object that answers as measurement, as calibration and as
 * data stream provider, so the interface getters for those roles hand back the object itself. The
 * work behind the roles sits in the macro: calibration calls look there for a two-point
 * calibration or a polynomial set and report failure or zero when the macro has none. Plain
 * properties such as names, limits and units are kept in members and read straight back. A
 * device-side calibration flag overrides the macro in several calibration calls. The sensor
 * pointer links the object to its interface and hardware manager, so it has to be set before
 * anything is read from or written to the sensor.
 */
#pragma once
#include "ICalibration.h"
#include "IDataStreamProvider.h"
#include "IMeasurement.h"
#include "ZColor.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// Pointers, references and a unique_ptr are all that this header needs of these types, so
// declarations suffice. Inline code that reaches into one of them would need its full header here.
class ISensorHardware;
class KavriSensor;
// Declared ahead of its definition because the vector alias below names it first. That vector
// holds bare pointers, so clearing it destroys no measurement.
class KavriMeasurement;
class KavriMacroSimpleCal;
class KavriMeasurementMacro;
class KavriPolynomialOffsetCalibrationData;
class QDomElement;
using KavriMeasurementVector = std::vector<KavriMeasurement*>;

// One quantity a sensor delivers: built from a catalogue Measurement element, it owns the macro that
// computes its points and hands them to the data side through its own data stream, and carries the
// calibrations its macro applies.
class KavriMeasurement : public Vorlan::IMeasurement,
                         public Vorlan::ICalibration,
                         public Vorlan::IDataStreamProvider
{
public:
    // The catalogue's constant kinds ("ConstType").
    struct ConstantType
    {
        // Unscoped with an int base, so its values convert to the plain int in which mConstantType
        // keeps them and GetConstantType returns them.
        enum Enum : int
        {
            None = 0,
            SpeedOfSound = 1,
            Declination = 2,
            RMSLinear = 3,
            RMSResolution = 4,
            TDSConst = 5
        };
    };
    // Marks a unit given as free text. It is stored in mUnitType in place of a unit from the
    // enumeration, and GetMeasurementUnitName then answers with mCustomCalibrationUnit. Being an
    // int, it has to be cast when it is stored.
    static constexpr int kCustomUnitType = 0x8000;
    // One value for all measurements: GetResolution returns it whatever the range, unit or
    // precision.
    static constexpr double kResolution = 1e-6;

    KavriMeasurement();
    // A measurement of the sensor without a catalogue entry (timer measurements, tests).
    KavriMeasurement(int measurementID, KavriSensor* sensor);
    // Defined out of line because the unique_ptr member needs the complete macro type to delete
    // it, and this header has just the declaration.
    ~KavriMeasurement() override;
    // The macro has a single owner, and the object gives out its own address as calibration and
    // stream provider, so a copy would share neither correctly.
    KavriMeasurement(const KavriMeasurement&) = delete;
    KavriMeasurement& operator=(const KavriMeasurement&) = delete;

    // Vorlan::IMeasurement, in slot order.
    QString GetName() override { return mName; }
    QString GetShortName() override { return mShortName; }
    QString GetSymbol() override { return mSymbol; }
    QString GetUniqueChannelIDString() override;
    QString GetDescription() override { return mDescription; }
    // Falls back to the name, so a caller cannot tell from the result whether a custom name is
    // set. With an empty custom name and the name "Temperature" it returns "Temperature".
    QString GetCustomName() override { return mCustomName.isEmpty() ? mName : mCustomName; }
    bool IsUniqueChannelIDStringATitle() override;
    int GetMeasurementID() override { return mMeasurementID; }
    ZData::GenericMeasurementType::Enum GetGenericMeasurementType() override { return mGenericType; }
    QString GetMeasurementTypeName() override;
    ExperimentUID GetEUID() override { return mEUID; }
    // Returns a view of this same object, so the pointer is good for as long as the measurement
    // exists and must not be deleted separately.
    Vorlan::IDataStreamProvider* GetDataStreamProvider() override { return this; }
    void SetName(const QString& name) override;
    Vorlan::ISensor* GetSensor() override;
    ZData::UnitType::Enum GetUnitType() override { return mUnitType; }
    ZData::UnitType::Enum GetIndependentUnitType() override { return mIndependentUnitType; }
    ZData::UnitType::Enum GetDefaultUnit() override { return mDefaultUnit; }
    bool GetSelectableUnitTypes(QList<ZData::UnitType::Enum>& units) override;
    bool IsEnabled() override { return mEnabled; }
    bool IsValid() override { return mValid; }
    ZData::IndependentVariableType::Enum GetIndependentVariableType() override;
    bool HasRegularTimeInterval() override;
    double GetRegularTimeInterval() override;
    bool IsFirstValueOnInterval() override;
    double GetIndependentVariableDefaultAccuracy() override;
    double GetMinimum() override { return mMinimum; }
    double GetMaximum() override { return mMaximum; }
    double GetTypicalMin() override { return mTypicalMin; }
    double GetTypicalMax() override { return mTypicalMax; }
    double GetResolution() override { return kResolution; }
    // The interface wants a double while the member is an int, so a stored 2 comes back as 2.0.
    double GetPrecision() override { return mPrecision; }
    double GetAccuracy() override { return mAccuracy; }
    int GetOutputFormatMode() override { return mOutputFormatMode; }
    void SetConstantValue(double value) override;
    bool IsPhotogateSpacing() const { return mPhotogateSpacing; }
    double GetConstantValue() override;
    int GetConstantType() override { return mConstantType; }
    void RestoreConstantValue() override;
    bool GetConstantValues(QStringList& names, QList<double>& values, bool& hasCustom) override;
    bool IsConstantEditable() override;
    bool SetSmoothing(int count) override;
    void SetDataSuppressed(bool suppressed) override { mDataSuppressed = suppressed; }
    bool IsDataSuppressed() override { return mDataSuppressed; }
    // Stored in the negative sense and reported in the positive one by IsDataStreamEnabled. The
    // member starts as false, which means the stream is on unless something turns it off.
    void SetDataStreamDisabled(bool disabled) override { mDataStreamDisabled = disabled; }
    bool IsDataStreamEnabled() override { return !mDataStreamDisabled; }
    bool IsInternal() override { return mInternal; }
    bool IsISE() override { return mIsISE; }
    bool IsDefaultMeasurement() override { return mIsDefault; }
    bool IsPreferredMeasurement() override { return mIsPreferred; }
    bool HasPreferredColor() override { return mHasPreferredColor; }
    ZColor GetPreferredColor() override { return mPreferredColor; }
    int GetVantixMeasType() override;
    double ReadOneValue() override;
    Vorlan::ICalibrationInfo* GetCalibrationInfo() override { return this; }
    Vorlan::IMeasurement* GetInputMeasurement() override;
    Vorlan::ICalibration* GetCalibration() override { return this; }
    bool IsConstantHidden() const { return mConstantHidden; }
    // The macro is exactly the constant kind (not a kind derived from it).
    bool HasConstantMacro() const;

    // Vorlan::ICalibrationInfo and Vorlan::ICalibration, in slot order.
    int GetSupportedCalibrationFlags() override;
    int GetPreferredCalibrationType() override;
    bool GetCalibrationPoint1(double& input, double& calibrated) override;
    bool GetCalibrationPoint2(double& input, double& calibrated) override;
    bool GetStandardCalibrationPoints(double& input1, double& calibrated1, double& input2,
                                      double& calibrated2) override;
    bool CanStoreCalibration() override;
    // Forwards to ReadOneValue, so the calibration side and the measurement side get their reading
    // in the same way.
    double ReadMeasurementValue() override { return ReadOneValue(); }
    Vorlan::IMeasurement* GetMeasurement() override { return this; }
    QString GetMeasurementUnitName(bool ofInput) override;
    int GetCurrentInstrumentCalibration() override;
    bool CalibrationCoefficientsDisabled() override;
    int EnumerateInstrumentCalibrations(QList<int>& ids) override;
    int EnumerateExperimentCalibrations(QList<int>& ids) override;
    bool GetCalibrationName(int id, QString& name) override;
    bool GetCalibrationCoefficients(int id, QList<double>& coefficients) override;
    bool GetCalibrationUnits(int id, ZData::UnitType::Enum& independent,
                             ZData::UnitType::Enum& dependent) override;
    bool GetCalibrationCreationTime(int id, QDateTime& created) override;
    bool SetCalibrationPoint1(double input, double calibrated) override;
    bool SetCalibrationPoint2(double input, double calibrated) override;
    bool RestoreFactoryDefault() override;
    bool StoreCalibration() override;
    bool DeleteCalibration() override;
    bool DisableCalibrationCoefficients() override;
    bool RestoreCalibrationCoefficients() override;
    int AddExperimentCalibration(const QString& name, const QList<double>& coefficients,
                                 ZData::UnitType::Enum independent, ZData::UnitType::Enum dependent,
                                 const QDateTime& created, bool activate, int id) override;
    bool ChooseInstrumentCalibration(int id) override;
    bool RenameInstrumentCalibration(int id, const QString& name) override;
    bool DeleteInstrumentCalibration(int id) override;
    bool StoreInstrumentCalibration(int source, int slot) override;
    void SetGenericMeasurementType(ZData::GenericMeasurementType::Enum type, const QString& text) override;
    void SetCalibrationUnitType(ZData::UnitType::Enum unit) override;
    void SetCustomCalibrationUnit(const QString& unit) override;

    // The zero calibration's offset, for interfaces that keep a channel's user calibration themselves.
    double GetOffsetZeroValue();
    // Has no effect unless the measurement is marked as offset-zero and its macro has a zero
    // calibration. Callers get no sign that the value was dropped; reading it back then gives 0.0.
    void SetOffsetZeroValue(double offset);
    // The instrument slots 0 to 3 of the polynomial set, written to and read from the sensor's memory.
    bool StoreInstrumentCalibrationsToSensor();
    // Also returns true when the sensor holds no calibration block, so true does not prove that
    // slots were filled. False means no polynomial set, no interface or a failed read.
    bool RetrieveInstrumentCalibrationsFromSensor();
    // The polynomial set of the macro, null without one.
    KavriPolynomialOffsetCalibrationData* GetPolynomialCalibration() const;

    // Reads the catalogue Measurement element; the sensor pointer is set before.
    bool BuildFromDatasheet(QDomElement& measurement);
    bool Open(QDomElement& element);
    bool Save(QDomElement& element);

    // Just stores the pointer. Code that reaches the sensor has to allow for null, as the
    // calibration methods do before they ask it for an interface.
    void SetSensor(KavriSensor* sensor) { mSensor = sensor; }
    KavriSensor* GetKavriSensor() const { return mSensor; }
    // The manager of the measurement's sensor; null without one.
    ISensorHardware* GetHardware() const;
    // Lends the macro without giving up ownership. A pointer kept from here dangles once the macro
    // is replaced or the measurement is destroyed.
    KavriMeasurementMacro* GetMacro() const { return mMacro.get(); }
    // Takes the macro by value as a unique_ptr, so the caller must move it in and loses its own
    // hold on it.
    void SetMacro(std::unique_ptr<KavriMeasurementMacro> macro);
    void SetInternal(bool internal) { mInternal = internal; }
    void SetEnabled(bool enabled) { mEnabled = enabled; }
    void SetValid(bool valid) { mValid = valid; }
    void SetIsDefaultMeasurement(bool isDefault) { mIsDefault = isDefault; }
    void SetIsPreferredMeasurement(bool isPreferred) { mIsPreferred = isPreferred; }
    bool IsOffsetZero() const { return mOffsetZero; }
    bool IsRange() const { return mIsRange; }
    int GetOrdinal() const { return mOrdinal; }
    // For a measurement its sensor builds without a catalogue entry (a custom timer).
    void SetTypes(ZData::GenericMeasurementType::Enum generic, ZData::UnitType::Enum unit,
                  ZData::UnitType::Enum defaultUnit)
    {
        // The unit and the default unit may differ here, while SetCalibrationUnitType and
        // SetCustomCalibrationUnit set both to one value. The independent unit and the custom
        // texts are left as they were.
        mGenericType = generic;
        mUnitType = unit;
        mDefaultUnit = defaultUnit;
    }
    void SetHasRegularTimeInterval(bool regular);
    void SetHasColorPreference(bool hasColor);
    void SetPreferredColor(ZColor color);
    void SetPreferredColorPreference(bool hasColor, ZColor color);
    int GetRangeSettingsIndex();
    void NotifyRangeSettingsChanged(KavriMeasurement* constant, int index, double value);

    // The data queue of the macro: sized at every start of sampling, fast when no trigger is set.
    void SetDataQueueSize(int size, bool fast);
    // Re-bases the queued points on the trigger time once the burst starts.
    void OnTrigger();

    // The data stream (the copy of the hardware manager's suspended flag is taken here).
    bool StartSampling();
    void OnReceiveData(ZPointEx<double>* points, int count);

    // Static, so one text serves all measurements. GetMeasurementUnitName returns it when the unit
    // is None, which includes asking for the input's unit when there is no input measurement.
    static void SetDefaultUnitsName(const QString& name) { sDefaultUnitsName = name; }
    static QString GetDefaultUnitsName() { return sDefaultUnitsName; }
    // The text needs a %1 where the slot number belongs. With the format "Empty %1",
    // GetCalibrationName gives "Empty 2" for slot 2 when nothing is stored there.
    static void SetEmptyCalibrationNameFormat(const QString& format) { sEmptyCalibrationNameFormat = format; }
    static QString GetEmptyCalibrationNameFormat() { return sEmptyCalibrationNameFormat; }

private:
    bool IsSpiConstantSensor() const;
    // Tells the interface which channel is meant in the device commands and in the reads, writes
    // and removals of user calibration data.
    int FirstChannelIndex() const;
    void RaisePreferredColorChanged(bool oldHasColor, ZColor oldColor);
    // The macro when it is exactly the two-point calibration, else null.
    KavriMacroSimpleCal* SimpleCalibration() const;
    // The two-point calibration the sensor's calibration block carries beside the instrument slots.
    KavriMacroSimpleCal* BlockTwoPointCalibration() const;
    // What first and second hold depends on the kind: new id and previously active id for an
    // addition or a choice, the same id twice for a renaming or a deletion, source and slot for
    // storing in a slot.
    void RaisePolynomialCalibrationChanged(int kind, int first, int second);
    // True says that the byte was handed to the interface, not that the sensor acted on it. False
    // means there was no sensor or no interface.
    bool SendYsiCommand(unsigned char command);

    int mMeasurementID = 0;
    ZData::GenericMeasurementType::Enum mGenericType = ZData::GenericMeasurementType::None;
    int mIndependentGenericType = ZData::GenericMeasurementType::Time;
    ExperimentUID mEUID;
    QString mName;
    QString mShortName;
    QString mSymbol;
    QString mDescription;
    // Written just when the type is set to Custom, so an earlier text survives a change to another
    // type. Check mGenericType before using it.
    QString mCustomGenericTypeText;
    QString mCustomName;
    KavriSensor* mSensor = nullptr;
    // May be null. The calibration methods then behave as for a measurement without a calibration:
    // no supported flags from the macro, no points, no polynomial set.
    std::unique_ptr<KavriMeasurementMacro> mMacro;
    int mOrdinal = 0;
    bool mValid = true;
    bool mIsISE = false;
    bool mIsDefault = false;
    bool mIsPreferred = false;
    bool mInternal = false;
    bool mEnabled = false;
    // Gates the zero offset in both directions. While it is false GetOffsetZeroValue gives 0.0,
    // even if the macro has a zero calibration with another offset.
    bool mOffsetZero = false;
    bool mDataStreamDisabled = false;
    bool mDataSuppressed = false;
    // Tested before the macro in the flag, preference and point methods. The reference points are
    // then fixed values, and setting a point sends a command byte to the sensor instead of
    // changing anything here.
    bool mYsiCalibration = false;
    // Makes GetSupportedCalibrationFlags answer with the constant bit before the macro is looked
    // at. The device-side flag above still comes first.
    bool mConstantCalibration = false;
    bool mConstantHidden = false;
    bool mPhotogateSpacing = false;
    bool mStoreValueOnSensor = false;
    double mMinimum = -10.0;
    double mMaximum = 10.0;
    double mTypicalMin = -10.0;
    double mTypicalMax = 10.0;
    bool mIsRange = false;
    int mConstantType = ConstantType::None;
    QStringList mConstantValueNames;
    QList<double> mConstantValues;
    QList<int> mRangeDigitCounts;
    int mRangeSettingMeasurementID = -1;
    bool mHasCustom = false;
    int mCalibrationMeasurementID = 0;
    double mAccuracy = 1.0;
    int mPrecision = 2;
    int mOutputFormatMode = 1;
    // Can hold kCustomUnitType, which is not one of the units the localized name lookup is asked
    // for. Code that switches on the unit has to handle that value and None.
    ZData::UnitType::Enum mUnitType = ZData::UnitType::None;
    ZData::UnitType::Enum mIndependentUnitType = ZData::UnitType::None;
    ZData::UnitType::Enum mDefaultUnit = ZData::UnitType::None;
    QList<ZData::UnitType::Enum> mSelectableUnitTypes;
    // Meaningful just while mUnitType is kCustomUnitType. SetCalibrationUnitType does not clear
    // it, so an old text can remain beside a regular unit.
    QString mCustomCalibrationUnit;
    // GetPreferredColor returns the stored colour even while this is false, so callers need to ask
    // HasPreferredColor first.
    bool mHasPreferredColor = false;
    ZColor mPreferredColor;

    // The static members below are shared by all measurements and need one definition outside the
    // class. Setting a text through any caller changes it for the whole program.
    static QString sDefaultUnitsName;
    static QString sEmptyCalibrationNameFormat;
    static bool sDataDeliverySuspended;
};
