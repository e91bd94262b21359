#include "KavriPolynomialOffsetCalibrationData.h"
#include <algorithm>

int KavriPolynomialOffsetCalibrationData::AddCalData(const CalData& record, int id)
{
    if (id < 0 || mCalibrations.count(id))
    {
        while (mCalibrations.count(mNextID))
            ++mNextID;
        id = mNextID;
    }
    mCalibrations[id] = record;
    return id;
}

bool KavriPolynomialOffsetCalibrationData::SetCalData(int id, const CalData& record)
{
    mCalibrations[id] = record;
    return true;
}

const KavriPolynomialOffsetCalibrationData::CalData*
KavriPolynomialOffsetCalibrationData::GetCalData(int id) const
{
    auto it = mCalibrations.find(id);
    return it == mCalibrations.end() ? nullptr : &it->second;
}

bool KavriPolynomialOffsetCalibrationData::RemoveCalData(int id)
{
    return mCalibrations.erase(id) > 0;
}

bool KavriPolynomialOffsetCalibrationData::SetActiveCal(int)
{
    mActiveCount = 0;
    return false;
}

void KavriPolynomialOffsetCalibrationData::SetActiveCoefficients(const QList<double>& coefficients,
                                                                 double dependentScale,
                                                                 double independentScale)
{
    mActiveCount = coefficients.size();
    std::fill(std::begin(mActiveCoefficients), std::end(mActiveCoefficients), 0.0);
    for (int i = 0; i < std::min(mActiveCount, kMaxActiveCoefficients); ++i)
        mActiveCoefficients[i] = coefficients[i];
    mDependentScale = dependentScale;
    mIndependentScale = independentScale;
}

double KavriPolynomialOffsetCalibrationData::DoCal(double y, double x) const
{
    if (mCoefficientsDisabled || mActiveCount <= 0 || mActiveCount >= kMaxActiveCoefficients)
        return y;
    const double X = x / mIndependentScale;
    double p = 0.0;
    for (int i = mActiveCount - 1; i >= 0; --i)
        p = p * X + mActiveCoefficients[i];
    return (y / mDependentScale - p) * mDependentScale;
}

bool KavriPolynomialOffsetCalibrationData::OpenCals(QDomElement&)
{
    return false;
}

bool KavriPolynomialOffsetCalibrationData::SaveCals(QDomElement&)
{
    return false;
}
