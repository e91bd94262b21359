/*
 * Binds a data column to hardware through one raw pointer, which starts as null and is what
 * GetVorlanMeasurement hands out. The repository connects and disconnects it, while the run
 * methods start, resume and stop collection for sets named by ID. Answers that depend only on the
 * kind of column are fixed inline, and permission to edit type or unit hangs on one
 * custom-measurement test. Name qualifiers, display flags and user-override flags are kept in the
 * object itself, apart from the hardware binding.
 */
#pragma once
#include "ExperimentUID.h"
#include "ISensorMeasurement.h"
#include "MeasurementNumFmtDigitsCountChangedEventArgs.h"
#include "MeasurementPreferredColorChangedEventArgs.h"
#include "ZDataMeasurementFamily.h"
#include <functional>

namespace Vorlan
{
// Only pointers and references to these types appear below, so forward declarations are enough.
// Code that calls through them needs their full headers.
class IMeasurement;
class ISensor;
class IInterface;
} // namespace Vorlan

// The data column of one hardware measurement. For each run it makes the run's data set and plugs it
// straight into the hardware measurement's data stream, so samples never pass through this class; it
// takes its names, units, number format, typical range and colour from the hardware measurement.
// A virtual sensor measurement shares the hardware measurement of another one under its own ID and name.
class ZSensorMeasurement : public ZDataMeasurementFamily<ZData::ISensorMeasurement>
{
    // Private shorthand for the base class. Its interface argument must stay the same as the one
    // in the base list above.
    typedef ZDataMeasurementFamily<ZData::ISensorMeasurement> Family;

public:
    // Two different sensor IDs are listed here, so a test against 20165 alone does not match a
    // sensor with ID 21000.
    static constexpr int CustomSensorID = 20165;
    static constexpr int CustomMeasurementID = 5;
    static constexpr int CustomTimerSensorID = 21000;

    explicit ZSensorMeasurement(ZData::IDataStore* store);
    ZSensorMeasurement(ZData::IDataStore* store, const ExperimentUID& id);
    ZSensorMeasurement(ZData::IDataStore* store, const ExperimentUID& id,
                       const ExperimentUID& realSensorMeasurementID);
    ~ZSensorMeasurement() override;

    // The repository's unit format for default units (0 metric, 1 US customary, other: the catalogue's
    // default). Registered by the repository; null restores the default (-1).
    static void SetUnitFormatSource(std::function<int()> source);

    // --- Binding (called by the repository) ---
    bool ConnectToMeasurement(Vorlan::IMeasurement* measurement);
    // Takes no argument because there is a single hardware pointer, so at most one measurement is
    // bound at a time.
    void DisconnectFromMeasurement();
    void CheckConnection();
    bool IsUserDefinedCustomMeasurement() const;
    // Decided by the stored ID alone. A null mMeasurement does not change the answer, so this
    // can't be used to find out whether hardware is bound.
    bool IsVirtual() const { return !mRealSensorMeasurementID.IsNull(); }
    ExperimentUID GetRealSensorMeasurementID() const { return mRealSensorMeasurementID; }
    bool GetUserChangedOutputFormatMode() const { return mUserChangedOutputFormatMode; }
    bool GetUserChangedDigitsCount() const { return mUserChangedDigitsCount; }

    // --- ZData::ISensorMeasurement ---
    Vorlan::ISensor* GetVorlanSensor() const override;
    // Can be null, since the pointer starts that way and is returned unchecked. Callers must test
    // it before use.
    Vorlan::IMeasurement* GetVorlanMeasurement() const override { return mMeasurement; }
    bool IsMeasurementAvailable() const override;
    bool IsISE() const override;

    // --- Fixed answers ---
    ZData::DataSourceType::Enum GetDataSourceType() const override
    {
        return ZData::DataSourceType::SensorMeasurement;
    }
    ZData::DataType::Enum GetDataType() const override;
    // False even when IsUserDefinedCustomMeasurement is true. The two questions are separate, and
    // the editing permissions below follow the other one.
    bool IsUserDefined() const override { return false; }
    bool IsDiscreteData() const override { return true; }
    bool HasDataSets() const override { return true; }
    // A constant that holds even while mMeasurement is null, so it tells nothing about the current
    // binding.
    bool IsLiveDataSource() const override { return true; }
    bool DataSetsTrackRuns() const override { return true; }
    bool IsCalculationDerived() const override { return false; }
    ZData::BufferStorageType::Enum GetBufferStorageType() const override;
    // This and the next two permissions share one test, so for a given measurement all three kinds
    // of edit are allowed or none is.
    bool CanSetCustomUnit() const override { return IsUserDefinedCustomMeasurement(); }
    bool CanSetGenericTypeAndBaseUnit() const override { return IsUserDefinedCustomMeasurement(); }
    bool CanSetGenericTypeAndCustomUnit() const override { return IsUserDefinedCustomMeasurement(); }
    // Hands out this same object under another interface, not a new one, so the pointer is valid
    // only as long as the measurement lives.
    ZData::IDataMeasurement* GetDataMeasurementInterface() override { return this; }

    // --- Names ---
    bool IsTimerBased(bool& customTimer) const override;
    QString GetQualifiedName(ZData::NamingConventionID::Enum convention,
                             ZData::NamingQualifierMask::Enum mask) const override;
    QString GetQualifiedLongName() const override;
    QString GetQualifiedShortName() const override;
    QString GetQualifiedSymbolName() const override;
    // Returns the text whether or not it is to be shown. The flag is held separately, so check
    // GetShowDataSourceNameQualifier before displaying it.
    QString GetDataSourceNameQualifier() const override { return mChannelIDQualifier; }
    bool GetShowDataSourceNameQualifier() const override { return mShowChannelIDQualifier; }
    void SetShowDataSourceNameQualifier(bool show) override;
    void SetDataSourceNameQualifier(const QString& qualifier) override;
    void SetShowSymbolQualifierName(bool show) override;
    // Independent of the channel qualifier's flag: either can be on while the other is off.
    bool GetShowSymbolQualifierName() const override { return mShowSymbolQualifier; }
    bool MatchesLongName(const QString& name) const override;
    bool MatchesShortName(const QString& name) const override;
    bool MatchesSymbolName(const QString& name) const override;

    // --- Units and type of a user-defined custom measurement ---
    void SetCustomGenericMeasurementTypeString(const QString& text) override;
    bool SetCustomUnit(const QString& text, bool flag) override;
    bool SetGenericTypeAndBaseUnit(ZData::GenericMeasurementType::Enum type, ZData::UnitType::Enum unit,
                                   bool setDefaultToo, bool flag) override;
    bool SetGenericTypeAndCustomUnit(ZData::GenericMeasurementType::Enum type, const QString& text,
                                     bool flag) override;

    // --- Number format and defaults ---
    void SetNumberFormatter(ZNumberFormatter& formatter) override;
    double GetResolution() const override;
    void ResetDefaults() override;

    // --- Time base and ranges ---
    ZData::IndependentVariableType::Enum GetIndependentVariableType() const override;
    bool HasRegularInterval() const override;
    double GetRegularInterval() const override;
    bool IsStartValueOnInterval(const ExperimentUID& setID) const override;
    ZData::IndependentVariableType::Enum
    GetNaturalIndependentVariableType(ExperimentUID& sourceID) const override;
    ZData::IndependentVariableType::Enum
    GetNaturalIndependentVariableType(const ExperimentUID& setID, ExperimentUID& sourceID) const override;
    double GetIndependentVariableDefaultAccuracy() override;
    bool IsSampled() const override;
    double GetSampleRate(const ExperimentUID& setID) const override;
    // The range comes back through the two references and the error through the return value, so
    // check the error before using the range.
    ZData::DataError::Enum GetDefaultDataRange(ZDataValue& minimum, ZDataValue& maximum) const override;

    // --- Runs ---
    void StartCollectingData(const ExperimentUID& setID, ZData::DataParameter::DataGroup::Enum group,
                             unsigned int number, ZData::RecordingMode::Enum mode, double time, bool flag,
                             double stopTime, bool live) override;
    void ResumeCollectingData(const ExperimentUID& setID, ZData::RecordingMode::Enum mode) override;
    void StartKeepingData(double keepFrom, double keepTo, ZData::RecordingMode::Enum mode,
                          double stopTime) override;
    unsigned int KeepCurrentDataValue(unsigned int index, ZDataValue& value) override;
    void StopCollectingData(double stopTime) override;
    // Unlike StartCollectingData, this gets no start time, stop time or live flag, only what
    // identifies the set and the recording mode.
    void StartCollectingRemoteData(const ExperimentUID& setID, ZData::DataParameter::DataGroup::Enum group,
                                   unsigned int number, ZData::RecordingMode::Enum mode) override;
    // The name has to match the base declaration exactly. Because of override, renaming it here
    // alone does not compile.
    void StopCollectinRemoteData() override;
    // Period and regular flag come from the hardware: regular only in Continuous, FastMonitor and PreStart.
    void CreateDataStorage(ZData::IndependentVariableType::Enum type, IDataStorage** independent,
                           IDataStorage** dependent, double period, bool regular) override;

    // --- Document ---
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

    // --- Hardware events ---
    void OnMeasurementPreferredColorChanged(Vorlan::IMeasurement& sender,
                                            Vorlan::MeasurementPreferredColorChangedEventArgs& args);
    // The sender is the hardware measurement. As virtual measurements share one, the sender alone
    // does not tell which column is being notified.
    void OnMeasurementNumFmtDigitsCountChanged(Vorlan::IMeasurement& sender,
                                               Vorlan::MeasurementNumFmtDigitsCountChangedEventArgs& args);

private:
    // Its arguments are ones that both StartCollectingData and StartCollectingRemoteData receive.
    // ResumeCollectingData gets no group or number, so it can only refer to a set by its ID.
    ZDataSet* _CreateDataSet(const ExperimentUID& setID, ZData::DataParameter::DataGroup::Enum group,
                             unsigned int number);
    bool TakesPreviews(ZData::RecordingMode::Enum mode) const;
    Vorlan::IInterface* QualifyingInterface() const;
    bool ChannelIDIsTitle() const;
    void RaiseConnectionEvent(bool connected);

    // Null means that no hardware is bound. The initialisers here and below apply to every
    // constructor that does not set the member itself.
    Vorlan::IMeasurement* mMeasurement = nullptr;
    // Null for an ordinary measurement. For a virtual one it names the measurement whose hardware
    // is shared, not this column's own ID.
    ExperimentUID mRealSensorMeasurementID;
    QString mChannelIDQualifier;
    bool mShowChannelIDQualifier = false;
    bool mShowSymbolQualifier = false;
    // Both override flags start as false and have public getters but no setters of their own, so
    // they can only change inside other members.
    bool mUserChangedOutputFormatMode = false;
    bool mUserChangedDigitsCount = false;
};
