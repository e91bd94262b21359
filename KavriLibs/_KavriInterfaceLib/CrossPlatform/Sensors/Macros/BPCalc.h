#pragma once
#include <vector>

// Oscillometric blood pressure from the cuff pressure of a deflating cuff, sampled at 100 per second:
// the running mean is the cuff pressure, the detrended rest the pulse oscillation.
class BPCalc
{
public:
    static constexpr int kMeanLength = 50;
    static constexpr int kSmoothingLength = 20;
    static constexpr double kSampleSpacing = 0.01;
    // Consecutive falling baseline samples (each against the one 50 samples earlier) that mark deflation.
    static constexpr int kDeflationLag = 50;
    static constexpr int kFallingToDeflate = 200;
    static constexpr int kResultEvery = 100;
    static constexpr double kResultPressure = 70.0;
    static constexpr double kMinPeak = 0.1;
    static constexpr double kMaxPeak = 1.0;
    static constexpr double kMinPeakGap = 0.2;
    static constexpr double kSystolicRatio = 0.65;
    static constexpr double kDiastolicRatio = 0.6;

    BPCalc() { Init(kMeanLength, kSmoothingLength); }

    void Init(int meanLength, int smoothingLength);
    void AddDataPoint(double pressure);

    double GetDelay() const { return mDelay; }
    bool IsDeflating() const { return mDeflating; }
    const std::vector<double>& GetBaseline() const { return mBaseline; }
    const std::vector<double>& GetSmoothed() const { return mSmoothed; }
    // (time, amplitude) pairs in detection order.
    const std::vector<double>& GetPeaks() const { return mPeaks; }
    double GetMAP() const { return mMAP; }
    double GetMAPTime() const { return mMAPTime; }
    double GetSystolic() const { return mSystolic; }
    double GetSystolicTime() const { return mSystolicTime; }
    double GetDiastolic() const { return mDiastolic; }
    double GetDiastolicTime() const { return mDiastolicTime; }
    double GetPulse() const { return mPulse; }

private:
    void TrackPeak(int i);
    void ComputeResults();
    // The baseline value at a peak time; false when the time lies outside the baseline.
    bool BaselineAt(double time, double& value) const;

    int mSmoothingLength = 0;
    int mMeanLength = 0;
    std::vector<double> mMeanWindow;
    std::vector<double> mSmoothingWindow;
    std::vector<double> mSamples;
    std::vector<double> mBaseline;
    std::vector<double> mOscillation;
    std::vector<double> mSmoothed;
    std::vector<double> mPeaks;
    double mDelay = 0.0;
    double mPeakAmplitude = 0.0;
    double mPeakTime = 0.0;
    bool mInPulse = false;
    bool mDeflating = false;
    int mLargestPeak = 0;
    double mFallingCount = 0.0;
    double mDrop = 0.0;
    double mMAP = 0.0;
    double mMAPTime = 0.0;
    double mSystolic = 0.0;
    double mSystolicTime = 0.0;
    double mDiastolic = 0.0;
    double mDiastolicTime = 0.0;
    double mPulse = 0.0;
};
