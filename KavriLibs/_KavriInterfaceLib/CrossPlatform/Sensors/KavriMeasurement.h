#pragma once
#include "IDataStreamProvider.h"
#include "IMeasurement.h"
#include "KavriMeasurementMacro.h"
#include "ZColor.h"
#include <memory>
#include <vector>

class KavriSensor;
class KavriMeasurement;
using KavriMeasurementVector = std::vector<KavriMeasurement*>;

// A hardware measurement with what the hardware manager and the interfaces ask of it: its data queue
// size, the trigger hand-over and the burst events of its data stream.
class KavriMeasurement : public Vorlan::IMeasurement, public Vorlan::IDataStreamProvider
{
public:
    KavriMeasurement(int measurementID, KavriSensor* sensor);
    ~KavriMeasurement() override = default;

    QString GetName() override { return mName; }
    void SetName(const QString& name) override { mName = name; }
    int GetMeasurementID() override { return mMeasurementID; }
    ExperimentUID GetEUID() override { return mEUID; }
    Vorlan::IDataStreamProvider* GetDataStreamProvider() override { return this; }
    Vorlan::ISensor* GetSensor() override;
    bool IsDataStreamEnabled() override { return mStreamEnabled; }
    void SetDataStreamDisabled(bool disabled) override { mStreamEnabled = !disabled; }
    bool IsInternal() override { return mInternal; }
    QString GetShortName() override { return {}; }
    QString GetSymbol() override { return {}; }
    QString GetUniqueChannelIDString() override { return {}; }
    QString GetDescription() override { return {}; }
    QString GetCustomName() override { return {}; }
    bool IsUniqueChannelIDStringATitle() override { return {}; }
    ZData::GenericMeasurementType::Enum GetGenericMeasurementType() override { return {}; }
    QString GetMeasurementTypeName() override { return {}; }
    ZData::UnitType::Enum GetUnitType() override { return {}; }
    ZData::UnitType::Enum GetIndependentUnitType() override { return {}; }
    ZData::UnitType::Enum GetDefaultUnit() override { return {}; }
    bool GetSelectableUnitTypes(QList<ZData::UnitType::Enum>&) override { return {}; }
    bool IsEnabled() override { return {}; }
    bool IsValid() override { return {}; }
    ZData::IndependentVariableType::Enum GetIndependentVariableType() override { return {}; }
    bool HasRegularTimeInterval() override { return {}; }
    double GetRegularTimeInterval() override { return {}; }
    bool IsFirstValueOnInterval() override { return {}; }
    double GetIndependentVariableDefaultAccuracy() override { return {}; }
    double GetMinimum() override { return {}; }
    double GetMaximum() override { return {}; }
    double GetTypicalMin() override { return {}; }
    double GetTypicalMax() override { return {}; }
    double GetResolution() override { return {}; }
    double GetPrecision() override { return {}; }
    double GetAccuracy() override { return {}; }
    int GetOutputFormatMode() override { return {}; }
    void SetConstantValue(double) override {}
    double GetConstantValue() override { return {}; }
    int GetConstantType() override { return {}; }
    void RestoreConstantValue() override {}
    bool GetConstantValues(QStringList&, QList<double>&, bool&) override { return {}; }
    bool IsConstantEditable() override { return {}; }
    bool SetSmoothing(int) override { return {}; }
    bool IsISE() override { return {}; }
    bool IsDefaultMeasurement() override { return {}; }
    bool IsPreferredMeasurement() override { return {}; }
    bool HasPreferredColor() override { return {}; }
    ZColor GetPreferredColor() override { return {}; }
    int GetVantixMeasType() override { return {}; }
    double ReadOneValue() override { return {}; }
    Vorlan::ICalibrationInfo* GetCalibrationInfo() override { return {}; }
    Vorlan::IMeasurement* GetInputMeasurement() override { return {}; }
    Vorlan::ICalibration* GetCalibration() override { return {}; }

    void SetInternal(bool internal) { mInternal = internal; }
    // The size of the measurement's point queue; a fast queue when no trigger source watches the data.
    void SetDataQueueSize(int size, bool fast)
    {
        mQueueSize = size;
        mFastQueue = fast;
    }
    int GetDataQueueSize() const { return mQueueSize; }
    bool IsFastQueue() const { return mFastQueue; }
    // The data queue starts handing on the burst around the trigger point.
    void OnTrigger() { ++mTriggerCount; }
    int GetTriggerCount() const { return mTriggerCount; }
    void SetPreferredColorPreference(bool use, ZColor color)
    {
        mUsePreferredColor = use;
        mPreferredColor = color;
    }
    ZColor GetPreferredColorPreference() const { return mPreferredColor; }

    // The macro that computes this measurement's points; owned.
    KavriMeasurementMacro* GetMacro() const { return mMacro.get(); }
    void SetMacro(std::unique_ptr<KavriMeasurementMacro> macro) { mMacro = std::move(macro); }
    // Hands one block of computed points on through NewData.
    void OnReceiveData(ZPointEx<double>* points, int count);

private:
    QString mName;
    int mMeasurementID;
    KavriSensor* mSensor;
    ExperimentUID mEUID;
    bool mStreamEnabled = true;
    bool mInternal = false;
    int mQueueSize = 0;
    bool mFastQueue = false;
    int mTriggerCount = 0;
    bool mUsePreferredColor = false;
    ZColor mPreferredColor{0u};
    std::unique_ptr<KavriMeasurementMacro> mMacro;
};
