#pragma once

#include "ZDerivativeAlgorithm.h"
#include "ZDerivativeOrder.h"
#include "ZPointEx.h"

#include <QString>

// The span an algorithm accepts: clamped to its range, odd where it needs a centre point.
int ForceSpanRange(ZDerivativeAlgorithm::Enum algorithm, int span);

// First or second derivative of a stream of (x, y) points over a sliding window. The second derivative
// runs the first-derivative results through a second window of the same algorithm and span.
class ZDerivativeCalculator
{
public:
    ZDerivativeCalculator();
    ~ZDerivativeCalculator();

    void SetDerivativeAlgorithm(ZDerivativeAlgorithm::Enum algorithm);
    void SetDerivativeOrder(ZDerivativeOrder::Enum order);
    void SetDerivativeSpan(int span);
    void SetForceAlignment(bool on);
    void SetEnablePrefill(bool on);
    void Reset();

    ZDerivativeAlgorithm::Enum GetDerivativeAlgorithm() const { return mAlgorithm; }
    ZDerivativeOrder::Enum GetDerivativeOrder() const { return mOrder; }
    int GetDerivativeSpan() const { return mSpan; }
    int GetCenterOffset() const { return mCenterOffset; }

    static QString GetDerivativeString(ZDerivativeAlgorithm::Enum algorithm);

    bool CalculateDerivative(const ZPointEx<double>& in, ZPointEx<double>& out);
    bool Finalize(ZPointEx<double>& out);

    // First-derivative weights of a fourth-degree fit at the centre, oldest point first, unit spacing.
    static const double SavitskyGolay1st5[5];
    static const double SavitskyGolay1st7[7];
    static const double SavitskyGolay1st9[9];
    static const double SavitskyGolay1st11[11];
    static const double SavitskyGolay1st13[13];

    // The widest span any algorithm accepts.
    static constexpr int kMaxSpan = 128;

private:
    // The newest points, oldest first and contiguous, in storage of its own: a point costs no allocation,
    // and the points move to the front only when the storage's end is reached.
    class Window
    {
    public:
        void Clear() { mBegin = mEnd = 0; }
        int Size() const { return mEnd - mBegin; }
        const ZPointEx<double>* Data() const { return mPoints + mBegin; }
        void Append(const ZPointEx<double>& point)
        {
            if (mEnd == kCapacity)
                MoveToFront();
            mPoints[mEnd++] = point;
        }
        void RemoveFirst() { ++mBegin; }
        ZPointEx<double> TakeLast() { return mPoints[--mEnd]; }

    private:
        // A window holds at most a span and the point that has just come.
        static constexpr int kCapacity = 2 * (kMaxSpan + 1);
        void MoveToFront();

        ZPointEx<double> mPoints[kCapacity];
        int mBegin = 0;
        int mEnd = 0;
    };

    // Points a window must hold for Finalize to compute from it, by order.
    static constexpr int kFinalizeMinimum = 3;
    static constexpr int kSecondOrderFinalizeMinimum = 5;

    // The steps of CalculateDerivative: how many of the newest points make the window (0: none yet), the
    // time the result belongs to, and the slope over the window.
    int PointsToUse(int n) const;
    double ResultTime(const ZPointEx<double>* p, int m) const;
    bool Slope(const ZPointEx<double>* p, int m, double& slope) const;

    // One first-derivative stage over the given window, and its end-of-data step down to `minimum` points.
    bool StageDerivative(Window& window, const ZPointEx<double>& in, ZPointEx<double>& out);
    bool StageFinalize(Window& window, int minimum, ZPointEx<double>& out);

    bool mPrefillEnabled = false;
    bool mForceAlignment = false;
    ZDerivativeAlgorithm::Enum mAlgorithm = ZDerivativeAlgorithm::Averaging;
    ZDerivativeOrder::Enum mOrder = ZDerivativeOrder::FirstDerivative;
    int mSpan = 3;
    int mCenterOffset = 0;
    const double* mWeights = nullptr;
    Window mWindow;
    // The first-derivative points awaiting the second stage; empty for the first order.
    Window mSlopeWindow;

    // Non-zero only inside Finalize. Kept per calculator so that calculators on different threads can
    // finish their data at the same time.
    int mSavedSpan = 0;
};
