#!/usr/bin/python3
"""Expected figures of the curve-fit tests (ZCurveFitTests.cpp), from numpy and scipy.

The rows are the same formulas as the tests' own generators; run this script and paste its output
into the tables of the tests when a generator changes.
"""
import numpy as np
from scipy import optimize, stats


def ripple(i, a, f):
    return a * np.sin(f * i)


def line_rows():
    i = np.arange(20)
    x = 0.5 * i
    return x, 1.5 + 2.3 * x + ripple(i, 0.2, 1.7), 0.1 + 0.05 * (i % 3)


MODELS = {
    "EXPONENTIAL": (lambda x, a, c, b: a * np.exp(-c * x) + b,
                    lambda i: 0.1 * i, 40, (3.0, 0.7, 0.5), 0.02, 3.1, (1.0, 1.0, 0.0)),
    "GAUSSIAN": (lambda x, a, m, s, c: a * np.exp(-(x - m) ** 2 / (2 * s * s)) + c,
                 lambda i: -1.0 + 0.08 * i, 50, (2.0, 1.2, 0.4, 0.3), 0.01, 5.3, (1.0, 1.0, 0.5, 0.0)),
    "SINE": (lambda x, o, a, w, p: o + a * np.sin(w * x + p),
             lambda i: 0.05 * i, 120, (0.5, 1.5, 2.2, 0.4), 0.03, 13.7, (0.0, 1.0, 2.0, 0.3)),
    "SINE_DAMPED": (lambda x, a, d, w, p, o: a * np.exp(-d * x) * np.sin(w * x + p) + o,
                    lambda i: 0.05 * i, 150, (2.0, 0.3, 3.0, 0.2, 0.1), 0.02, 11.1, (1.5, 0.2, 2.8, 0.1, 0.0)),
}


def main():
    x, y, e = line_rows()
    r = stats.linregress(x, y)
    print("line: intercept %.17g slope %.17g r %.17g intercept_u %.17g slope_u %.17g"
          % (r.intercept, r.slope, r.rvalue, r.intercept_stderr, r.stderr))
    coef, cov = np.polyfit(x, y, 1, w=1.0 / e, cov="unscaled")
    print("weighted: intercept %.17g slope %.17g intercept_u %.17g slope_u %.17g"
          % (coef[1], coef[0], np.sqrt(cov[1, 1]), np.sqrt(cov[0, 0])))
    for name, (f, xs, n, truth, amp, freq, p0) in MODELS.items():
        i = np.arange(n)
        x = xs(i)
        y = f(x, *truth) + ripple(i, amp, freq)
        popt, pcov = optimize.curve_fit(f, x, y, p0=p0, method="lm")
        print("%s: {%s}, {%s}" % (name, ", ".join("%.15g" % v for v in popt),
                                  ", ".join("%.15g" % v for v in np.sqrt(np.diag(pcov)))))


if __name__ == "__main__":
    main()
