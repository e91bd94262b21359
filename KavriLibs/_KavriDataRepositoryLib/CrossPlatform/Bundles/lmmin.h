#pragma once
#include <vector>

// Levenberg-Marquardt minimiser of a sum of squared residuals: MINPACK's lmdif and covar (cminpack)
// behind lmfit's controls and status codes, adding the parameters' standard uncertainties.
// A derived class supplies the residuals through evaluate(). Status codes are ZData::CurveFit::Error's.
class lmmin
{
public:
    struct lm_control_struct
    {
        double ftol;
        double xtol;
        double gtol;
        double epsilon;
        double stepbound;
        int maxcall;
        int scale_diag;
        int printflags;
    };

    struct lm_status_struct
    {
        double fnorm;
        int nfev;
        int info;
    };

    static const lm_control_struct lm_control_double;
    // Columns of the factored Jacobian whose diagonal is at most this share of the first are singular.
    static constexpr double kCovarianceTolerance = 1e-14;

    lmmin() = default;
    lmmin(const lmmin&) = delete;
    lmmin& operator=(const lmmin&) = delete;
    virtual ~lmmin() = default;

    // Fits the n values of `par` to m residuals. perror (n values, may be null) receives the unscaled
    // uncertainties √diag((JᵀJ)⁻¹) when the fit succeeded (info 0 to 3) and the pivots are sound, else 0.
    void minimize(int n, double* par, unsigned int m, double* perror, const lm_control_struct* control,
                  lm_status_struct* status);
    // The m residuals at the parameters the last minimize() returned, when it ended normally (its last
    // accepted evaluation was there); null otherwise.
    const double* ResidualsAtResult() const { return mResidualsAtResult ? mWork.fvec.data() : nullptr; }

protected:
    // Called every printflags iterations when printflags is positive, and once at the end (iflag −1).
    virtual void lm_printout(int n, const double* par, int m, const double* fvec, int printflags, int iflag,
                             int iter, int nfev);
    // Writes the m residuals for `par`; setting *info negative stops the minimisation (status 11).
    // `evaluation` counts the calls of this minimisation from 0.
    virtual void evaluate(const double* par, int m, double* fvec, int* info, unsigned int evaluation) = 0;

private:
    struct WorkArrays
    {
        std::vector<double> fvec, diag, qtf, fjac, wa1, wa2, wa3, wa4;
        std::vector<int> ipvt;
    };

    static int Residuals(void* self, int m, int n, const double* x, double* fvec, int iflag);

    int mPrintflags = 0;
    int mIterations = 0;
    unsigned int mEvaluations = 0;
    bool mResidualsAtResult = false;
    WorkArrays mWork;
};
