#pragma once
#include "ZDataEnums.h"
#include <QDateTime>
#include <QDomElement>
#include <QList>
#include <QString>
#include <map>

class KavriMeasurementMacro;

// A measurement's user polynomial offset calibrations: a numbered set of which one is applied, as a
// function of the value of another measurement (the independent variable).
class KavriPolynomialOffsetCalibrationData
{
public:
    struct CalData
    {
        QString Name;
        QDateTime DateTime;
        ZData::UnitType::Enum IndUnits{};
        ZData::UnitType::Enum DepUnits{};
        QList<double> Coefficients;
    };

    // IDs 0 to 3 are the sensor's instrument slots; automatic numbering starts here.
    static constexpr int kFirstAutomaticID = 10;
    static constexpr int kInstrumentSlots = 4;
    // Experiment calibrations, kept in the document: the IDs from here on.
    static constexpr int kFirstExperimentID = kInstrumentSlots;
    // The element of one experiment calibration in the document.
    static constexpr const char* kElementName = "PolynomialCal";
    // Coefficients applied at most; an active calibration with more is not applied.
    static constexpr int kMaxActiveCoefficients = 8;

    explicit KavriPolynomialOffsetCalibrationData(KavriMeasurementMacro* owner) : mOwnerMacro(owner) {}

    // Stores under id when free and not negative, else under the next free automatic ID; returns it.
    int AddCalData(const CalData& record, int id);
    bool SetCalData(int id, const CalData& record);
    const CalData* GetCalData(int id) const;
    bool RemoveCalData(int id);
    // Applies the stored calibration id, its units converted to the measurements' units through the
    // catalogue. False, with nothing applied, when it is not stored, a macro is missing or a unit cannot
    // be converted (the id stays active then).
    bool SetActiveCal(int id);
    // y corrected by the active polynomial of x; y unchanged when none applies.
    double DoCal(double y, double x) const;
    // The experiment calibrations as PolynomialCal children of a measurement element, with the active
    // ID and the disabled flag. Instrument slots come from the sensor and are neither saved nor opened.
    bool OpenCals(QDomElement& element);
    bool SaveCals(QDomElement& element);

    int GetActiveID() const { return mActiveID; }
    bool CoefficientsDisabled() const { return mCoefficientsDisabled; }
    void SetCoefficientsDisabled(bool disabled) { mCoefficientsDisabled = disabled; }
    const std::map<int, CalData>& GetCalibrations() const { return mCalibrations; }
    // Sets the applied polynomial directly (constant term first) with its unit factors.
    void SetActiveCoefficients(const QList<double>& coefficients, double dependentScale,
                               double independentScale);

    int GetIndependentMacroID() const { return mIndependentMacroID; }
    void SetIndependentMacroID(int id) { mIndependentMacroID = id; }
    KavriMeasurementMacro* GetIndependentMacro() const { return mIndependentMacro; }
    void SetIndependentMacro(KavriMeasurementMacro* macro) { mIndependentMacro = macro; }
    KavriMeasurementMacro* GetOwnerMacro() const { return mOwnerMacro; }

private:
    int mNextID = kFirstAutomaticID;
    int mActiveID = 0;
    bool mCoefficientsDisabled = false;
    std::map<int, CalData> mCalibrations;
    int mActiveCount = 0;
    double mActiveCoefficients[kMaxActiveCoefficients] = {};
    double mDependentScale = 1.0;
    double mIndependentScale = 1.0;
    int mIndependentMacroID = 0;
    KavriMeasurementMacro* mIndependentMacro = nullptr;
    KavriMeasurementMacro* mOwnerMacro;
};
