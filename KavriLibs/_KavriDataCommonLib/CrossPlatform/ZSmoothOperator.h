#pragma once
#include "ZDataValue.h"
#include <QVector>
#include <vector>

// Smooths one point from a window of its neighbours: Savitzky-Golay (polynomial order 4) or a simple
// average. The span in use is fitted to the number of rows so that a window always lies inside the data,
// shifted at the two ends.
class ZSmoothOperator
{
public:
    enum SmoothingType : int
    {
        SimpleAverage = 0,
        SavitzkyGolay = 1
    };

    static constexpr unsigned int kDefaultSpan = 5;
    static constexpr int kPolynomialOrder = 4;
    // Past this the least-squares fit of the coefficients loses its precision; longer spans are refused.
    static constexpr unsigned int kMaxSpan = 101;

    ZSmoothOperator();

    // False, changing nothing, for a span below 2 or above kMaxSpan.
    bool SetSmoothingSpanAlgorithm(unsigned int span, SmoothingType type);
    bool SetCurrentSmoothingSpan(unsigned int span, bool grow);
    // Fits the current span to the rows available; true when it changed.
    bool NotifyDataSize(unsigned int size);
    // The window around a row; false when the data is shorter than the span.
    bool GetNumLeftRightSuggestion(int row, int size, int& left, int& right) const;
    // The smoothed value from the window of rows row - left to row + right; a real 0 for a window of the
    // wrong length.
    ZDataValue Smooth(int row, int left, int right, const QVector<ZDataValue>& window) const;

    unsigned int GetRequestedSpan() const { return mRequestedSpan; }
    unsigned int GetCurrentSpan() const { return mCurrentSpan; }
    unsigned int GetHalfSpan() const { return mHalfSpan; }
    SmoothingType GetSmoothingType() const { return mType; }

    // Coefficients of a window of np rows with nl before and nr after the centre, 1-based in the
    // wrap-around order of the foundation's Savitzky-Golay code.
    static void Savgol(double* c, int np, int nl, int nr);

private:
    void ComputeCoefficients();

    unsigned int mRequestedSpan = kDefaultSpan;
    unsigned int mCurrentSpan = kDefaultSpan;
    unsigned int mOddSpan = kDefaultSpan;
    unsigned int mHalfSpan = kDefaultSpan / 2;
    SmoothingType mType = SavitzkyGolay;
    // Symmetric window: Savitzky-Golay 1-based, simple average 0-based.
    std::vector<double> mCoefficients;
    // End windows, computed on demand for the last (left, right) asked for.
    mutable std::vector<double> mEndCoefficients;
    mutable int mEndLeft = -1;
    mutable int mEndRight = -1;
};
