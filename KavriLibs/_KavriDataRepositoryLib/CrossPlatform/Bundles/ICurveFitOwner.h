#pragma once

namespace ZData
{
// What a curve-fit worker reports to the bundle that owns it, on the owner's thread.
class ICurveFitOwner
{
public:
    virtual ~ICurveFitOwner() = default;

    // Once per fit, after the run: the number of model evaluations (0 for a closed-form line).
    virtual void UpdateProgress(unsigned int progress) = 0;
    virtual void CurveFitFinished() = 0;
};
} // namespace ZData
