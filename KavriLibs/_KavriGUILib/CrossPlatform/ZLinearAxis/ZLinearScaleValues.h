#pragma once
#include "ZLinearAxisEnums.h"
#include "ZLinearScaleValuesStateControls.h"

#include <QList>
#include <QPair>

class IScaleValueControllerOwner;
class QDomElement;

// An axis' unit range and where its ticks go. Major division sizes come from a short table of mantissas
// (1, 2, 5) scaled by a power of ten and are stepped one entry at a time; a date-time axis uses tables
// of calendar-like sizes in seconds instead.
class ZLinearScaleValues
{
public:
    ZLinearScaleValues();
    virtual ~ZLinearScaleValues() = default;
    virtual void SaveAttributes(QDomElement& axisElement) const;
    virtual void RestoreAttributes(QDomElement& axisElement);

    void SetOwner(IScaleValueControllerOwner* owner) { mOwner = owner; }

    ZLinearScaleValuesStateControls& State() { return mState; }
    const ZLinearScaleValuesStateControls& State() const { return mState; }

    // 1.0 for an axis whose values are seconds since the epoch.
    void SetDateTimeAxis(double dateTime) { mDateTimeAxis = dateTime; }
    bool IsDateTimeAxis() const { return mDateTimeAxis != 0.0; }

    // False, changing nothing, for equal or non-finite ends and for a date-time range the axis cannot show.
    bool SetUnitMinimumAndMaximumValues(double a, double b);
    bool IsValidDateTimeMinimum(double value) const;
    // The automatic choice for a desired count; true when the tick setting may have changed.
    bool SetDesiredNumberOfMajorDivisions(double count);
    // Fixed gridlines shared by several axes: the given counts and the given division index of zero.
    void SetRequiredNumberOfDivisions(double major, double minor, double start,
                                      ZLinearAxisEnums::ScaleValueDistribution distribution);
    bool UseNextTickSettings();
    bool UsePreviousTickSettings();
    int IncrementTickSettingIndex();
    int DecrementTickSettingIndex();
    bool ApplyCurrentTickSettings(int index);
    void AdjustStartingDivision();
    void ComputeCandidates(double start, double count, double& size, double& first, double& last) const;
    void ComputeMantissaAndExponent(double value, double& mantissa, double& exponent) const;
    double GetMajorDivisionDisplayDigitsToRightOfDecimal() const;
    double GetMinorDivisionChoice() const;
    int GetMinorDivisionChoiceCount() const { return mMinorDivisionChoices.size(); }
    int GetTickSettingsCount() const { return mTickSettings.size(); }

    static ZLinearAxisEnums::ViewableStatus GetViewableStatus(double value, double first, double last);
    static ZLinearAxisEnums::ViewableStatus GetRangeViewableStatus(double cmin, double cmax, double first,
                                                                   double last);
    static double ComputeInViewRatio(double cmin, double cmax, double first, double last);
    ZLinearAxisEnums::ViewableStatus GetCommandedDataViewableStatus() const;

    // Steps of the fixed-gridline search; each moves the controller's own tick setting as it goes and
    // reports the index and exponent it settles on.
    bool FixedGridlinesMaximizeView(ZLinearAxisEnums::ScaleValueDistribution distribution, double cmin,
                                    double cmax, double start, double count, double& size, double& first,
                                    double& last, int& index, double& exponent);
    bool FixedGridlinesMaximizeViewPoint(double point, double start, double count, double& size,
                                         double& first, double& last, int& index, double& exponent);
    void IncreaseGridSize(double cmin, double cmax, double start, double count, double& size, double& first,
                          double& last, int& index, double& exponent,
                          ZLinearAxisEnums::ViewableStatus target);
    void DecreaseGridSize(double cmin, double cmax, double start, double count, double& size, double& first,
                          double& last, int& index, double& exponent,
                          ZLinearAxisEnums::ViewableStatus target);

    // Date-time axes.
    void RecalculateTickSettingsForDateTime();
    void SetMajorDivisionSize(double size) { mState.MajorDivisionSize = size; }
    void ChooseDateTimeTickSettings();
    void AdjustStartingDivisionForDateTime();
    // The class (0 to 6) of a date-time range in seconds; a range that is not a number is class 6.
    static int DateTimeRangeClass(double range);

private:
    void RecalculateTickSettings();
    void BuildTickSettingsTables();
    double SizeOfEntry(int index) const;
    double DivisionCountFor(double size) const;
    void StepTickSettingUp();
    void StepTickSettingDown();
    // One step of the fixed-gridline search: the tick size up (grow) or down, then its candidates.
    void StepCandidates(bool grow, double start, double count, double& size, double& first, double& last);
    void ChangeGridSize(bool grow, double cmin, double cmax, double start, double count, double& size,
                        double& first, double& last, int& index, double& exponent,
                        ZLinearAxisEnums::ViewableStatus target);

    ZLinearScaleValuesStateControls mState;
    IScaleValueControllerOwner* mOwner = nullptr;
    // (mantissa, minor divisions); for a date-time axis (size in seconds, minor divisions)
    QList<QPair<double, double>> mTickSettings;
    QList<double> mMinorDivisionChoices;
    double mMantissaUpperBound = 10.0;
    double mMantissaLowerBound = 1.0;
    double mExponentStep = 1.0;
    double mDateTimeAxis = 0.0;
};
