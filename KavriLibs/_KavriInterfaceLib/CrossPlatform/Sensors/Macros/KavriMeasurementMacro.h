#pragma once
#include "KavriDataQueue.h"
#include "ZPointEx.h"
#include <QDomElement>
#include <QString>
#include <memory>
#include <vector>

class DigitalEventDetector;
class KavriCalibrationData;
class KavriMacroCalc;
class KavriMeasurement;
class KavriPolynomialOffsetCalibrationData;
class KavriSensor;
struct DigitalEventRecord;

// The exact class of a macro, for the callers that treat one kind specially.
enum class KavriMacroKind
{
    Plain,
    RawDigital0,
    RawDigital1,
    RawDigital2,
    Raw2sComp2,
    RawDigital4,
    RawFloat4,
    RawFloat8,
    RawAnalog1,
    RawAnalog2,
    RawAnalog4,
    Direct4,
    SimpleCal,
    LinearConv,
    Absorbance,
    TwoInCombo,
    TwoInVector,
    ThreeInVector,
    Select,
    Constant,
    None,
    Rate,
    USoundPos,
    RotaryPos,
    Derivative,
    Temperature,
    VexoTemperature,
    Period,
    CustomTimer
};

// The program that computes one hardware measurement's points: it reads the sensor's raw record, derives
// its value from other macros of the sensor, evaluates an equation or tests digital events, then applies
// sign, calibrations, smoothing and limits and queues valid points. The macros of all sensors share the
// evaluation state below, so only one sensor's macros may compute at a time.
class KavriMeasurementMacro
{
public:
    static constexpr int kParameterCount = 16;
    // Vantix measurement types the factory assigns; equations and timer tests have none.
    static constexpr int kTypeNone = -1;
    static constexpr int kTypeDirect = 0;
    static constexpr int kTypeRawAnalog = 1;
    static constexpr int kTypeRawDigital = 2;
    static constexpr int kTypeFactoryCal = 3;
    static constexpr int kTypeDerived = 4;
    static constexpr int kTypeUserCal = 7;
    static constexpr int kTypeCombined = 8;

    // Class-wide evaluation state, written by the macro manager before each pass.
    static const unsigned char* sRawCursor;
    // One past the last byte of the block; raw readers read nothing beyond it.
    static const unsigned char* sRawEnd;
    static double sSampleTime;
    static double sSamplePeriod;
    static DigitalEventRecord* sCurrentEvent;
    // Set while a block whose results are thrown away is computed.
    static bool discardData;

    explicit KavriMeasurementMacro(KavriMeasurement* owner = nullptr, int rawSize = 0);
    virtual ~KavriMeasurementMacro();
    KavriMeasurementMacro(const KavriMeasurementMacro&) = delete;
    KavriMeasurementMacro& operator=(const KavriMeasurementMacro&) = delete;

    // Builds the macro of a catalogue Measurement element; never null. Unknown keywords build a macro that
    // yields nothing.
    static std::unique_ptr<KavriMeasurementMacro> BuildMacroFromDatasheet(const QDomElement& measurement,
                                                                          KavriMeasurement* owner);
    // The stateful signal kinds by catalogue keyword ("Rate", "USoundPos", "RotaryPos", "Derivative",
    // "Temperature", "VexoTemperature", "Period", "CustomTimer"), defined with those kinds; null for any
    // other keyword or a kind this build lacks. The factory sets the common fields afterwards.
    static std::unique_ptr<KavriMeasurementMacro>
    CreateSignalMacro(const QString& type, const QDomElement& measurement, KavriMeasurement* owner);

    bool BuildFromEquation(const QString& equation);
    bool BuildFromTimerTest(const QString& tests);
    bool RestoreConstant(const QDomElement& measurement);
    bool IsRawDataMacro() const { return mRawSize != 0; }

    virtual void ResetMacro();
    virtual void CalcProc();
    virtual void SetHasRegularTimeInterval(bool regular);
    virtual bool HasRegularTimeInterval();
    virtual bool IsFirstValueOnInterval();
    virtual KavriMacroKind GetKind() const { return KavriMacroKind::Plain; }
    // Rotary position: whether the position restarts at 0 with sampling. Other kinds ignore it.
    virtual void SetZeroOnStart(bool) {}
    virtual bool GetZeroOnStart() const { return false; }
    // Derivative: drains its window at the end of sampling while set. Other kinds ignore it.
    virtual void SetFinalizing(bool) {}

    // One evaluation: value, sign, calibrations, smoothing, limits, queue.
    void DoCalc();
    // Whether DoCalc reduces to CalcProc and queueing a valid point: no timer test, equation, sign change,
    // calibration, smoothing or limits. Lets a block run its records through DoPlainCalc.
    bool IsPlain() const;
    // Whether DoCalc queues the valid points of the current block.
    bool IsQueued() const;
    // DoCalc of a plain macro, with IsQueued asked once per block.
    void DoPlainCalc(bool queued)
    {
        CalcProc();
        if (mValid && queued)
            mDataQueue.AddData(mPoint);
    }
    bool SetSmoothing(int n);
    int GetSmoothingLength() const { return static_cast<int>(mSmoothing.size()); }
    void ClearSmoothingCount() { mSmoothingCount = 0; }
    void SetDataQueueSize(int size, bool fastQueue);
    // The raw measurement beneath this one: raw value = scale × this value + offset. Null (outputs
    // untouched) when the chain holds a macro that cannot be inverted.
    KavriMeasurement* GetRootMeasurement(double* scale, double* offset);
    bool AllInputsHaveRegularTimeInterval();
    bool AllInputsHaveFirstValueOnTimeInterval();

    KavriMeasurement* GetOwner() const { return mOwner; }
    void SetOwner(KavriMeasurement* owner)
    {
        mOwner = owner;
        mDataQueue.SetMeasurement(owner);
    }
    // The sensor of the owner, null without one.
    KavriSensor* GetOwnerSensor() const;
    int GetRawSize() const { return mRawSize; }
    void SetRawSize(int size) { mRawSize = size; }
    int GetVantixMeasType() const { return mVantixMeasType; }
    void SetVantixMeasType(int type) { mVantixMeasType = type; }
    std::vector<int>& InputIDs() { return mInputIDs; }
    const std::vector<int>& InputIDs() const { return mInputIDs; }
    std::vector<KavriMeasurementMacro*>& Inputs() { return mInputs; }
    const std::vector<KavriMeasurementMacro*>& Inputs() const { return mInputs; }
    // Whether every input ID has its macro; a macro that is not is never evaluated.
    bool IsFullyWired() const { return mInputs.size() == mInputIDs.size(); }
    double GetParameter(int i) const { return i >= 0 && i < kParameterCount ? mParameters[i] : 0.0; }
    void SetParameter(int i, double value);
    bool IsValid() const { return mValid; }
    void SetValid(bool valid) { mValid = valid; }
    const ZPointEx<double>& GetPoint() const { return mPoint; }
    ZPointEx<double>& Point() { return mPoint; }
    double GetValue() const { return mPoint.y; }
    void SetValue(double value) { mPoint.y = value; }
    bool IsPlaced() const { return mPlaced; }
    void SetPlaced(bool placed) { mPlaced = placed; }
    bool IsOneShot() const { return mOneShot; }
    void SetOneShot(bool oneShot) { mOneShot = oneShot; }
    KavriPolynomialOffsetCalibrationData* GetPolynomialCalibration() const { return mPolynomialCal.get(); }
    void SetPolynomialCalibration(std::unique_ptr<KavriPolynomialOffsetCalibrationData> cal);
    KavriCalibrationData* GetZeroCalibration() const { return mZeroCal.get(); }
    void SetZeroCalibration(std::unique_ptr<KavriCalibrationData> cal);
    bool GetChangeSign() const { return mChangeSign; }
    void SetChangeSign(bool change) { mChangeSign = change; }
    bool CanChangeSign() const { return mCanChangeSign; }
    void SetCanChangeSign(bool can) { mCanChangeSign = can; }
    bool LimitsOn() const { return mLimitsOn; }
    void SetLimits(double minimum, double maximum);
    double GetMinimum() const { return mMinimum; }
    double GetMaximum() const { return mMaximum; }
    KavriDataQueue& DataQueue() { return mDataQueue; }
    KavriMacroCalc* GetCalculation() const { return mCalculation.get(); }
    DigitalEventDetector* GetTimerTest() const { return mTimerTest; }

protected:
    // Takes a detector the kind built itself (the custom timer).
    void SetTimerTest(DigitalEventDetector* test);
    // Valid and time of the inputs' combined reading: all inputs valid, time of input 0.
    bool InputsValid() const;

    KavriMeasurement* mOwner;
    int mRawSize;
    int mVantixMeasType = kTypeNone;
    std::vector<int> mInputIDs;
    std::vector<KavriMeasurementMacro*> mInputs;
    double mParameters[kParameterCount] = {};
    bool mValid = false;
    ZPointEx<double> mPoint;
    bool mPlaced = false;
    bool mIrregular = false;
    bool mOneShot = false;
    std::unique_ptr<KavriPolynomialOffsetCalibrationData> mPolynomialCal;
    std::unique_ptr<KavriCalibrationData> mZeroCal;
    bool mChangeSign = false;
    bool mCanChangeSign = false;
    std::vector<ZPointEx<double>> mSmoothing;
    int mSmoothingCount = 0;
    bool mLimitsOn = false;
    double mMinimum = 0.0;
    double mMaximum = 0.0;
    KavriDataQueue mDataQueue;
    std::unique_ptr<KavriMacroCalc> mCalculation;
    DigitalEventDetector* mTimerTest = nullptr;

private:
    template <class Question> bool AllInputsAnswer(Question question);

    // Set while a question walks the inputs: a dependency cycle answers false instead of recursing.
    bool mAsking = false;
};
