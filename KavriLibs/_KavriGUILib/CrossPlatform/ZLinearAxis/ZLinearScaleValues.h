#pragma once
#include "ZLinearAxisEnums.h"
#include "ZLinearScaleValuesStateControls.h"

#include <QList>
#include <QPair>

class IScaleValueControllerOwner;

// An axis' unit range and where its ticks go. Major division sizes come from a short table of mantissas
// (1, 2, 5) scaled by a power of ten and are stepped one entry at a time.
class ZLinearScaleValues
{
public:
    ZLinearScaleValues();
    virtual ~ZLinearScaleValues() = default;

    void SetOwner(IScaleValueControllerOwner* owner) { mOwner = owner; }

    ZLinearScaleValuesStateControls& State() { return mState; }
    const ZLinearScaleValuesStateControls& State() const { return mState; }

    // False, changing nothing, for equal ends.
    bool SetUnitMinimumAndMaximumValues(double a, double b);
    // The automatic choice for a desired count; true when the tick setting may have changed.
    bool SetDesiredNumberOfMajorDivisions(double count);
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

    static ZLinearAxisEnums::ViewableStatus GetViewableStatus(double value, double first, double last);
    static ZLinearAxisEnums::ViewableStatus GetRangeViewableStatus(double cmin, double cmax, double first,
                                                                   double last);
    static double ComputeInViewRatio(double cmin, double cmax, double first, double last);
    ZLinearAxisEnums::ViewableStatus GetCommandedDataViewableStatus() const;

private:
    void BuildTickSettingsTables();
    double SizeOfEntry(int index) const;
    double DivisionCountFor(double size) const;
    void StepTickSettingUp();
    void StepTickSettingDown();

    ZLinearScaleValuesStateControls mState;
    IScaleValueControllerOwner* mOwner = nullptr;
    // (mantissa, minor divisions)
    QList<QPair<double, double>> mTickSettings;
    QList<double> mMinorDivisionChoices;
    double mMantissaUpperBound = 10.0;
    double mMantissaLowerBound = 1.0;
    double mExponentStep = 1.0;
};
