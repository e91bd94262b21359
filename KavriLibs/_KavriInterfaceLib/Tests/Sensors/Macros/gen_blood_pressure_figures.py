#!/usr/bin/python3
"""Prints the figures of BloodPressureTests.cpp: an oscillometric reading of a synthetic cuff deflation
(100 samples per second, 180 mmHg falling 5 mmHg/s, a 1.25 Hz pulse whose amplitude peaks at 95 mmHg),
computed with numpy convolutions for the running mean and the smoothing and a plain pass for the peaks."""
import numpy as np

RATE, MEAN, SMOOTH = 100, 50, 20
DELAY = (MEAN + SMOOTH) * 0.01 * 0.5


def cuff(n, start, slope):
    t = np.arange(n) / RATE
    p = start + slope * t
    return p + 1.8 * np.exp(-(((p - 95.0) / 15.0) ** 2)) * np.sin(2 * np.pi * 1.25 * t)


def reading(x):
    base = np.convolve(x, np.ones(MEAN) / MEAN, "valid")        # base[k]: samples k .. k+49
    osc = x[MEAN // 2:MEAN // 2 + len(base)] - base               # the middle sample of each window
    smooth = np.convolve(osc, np.ones(SMOOTH) / SMOOTH, "valid")  # smooth[i]: osc i .. i+19
    ks = np.arange(MEAN, len(base))
    falling = base[ks] - base[ks - MEAN] < 0
    run = 0
    start = None
    for k, f in zip(ks, falling):
        run = run + 1 if f else 0
        if run >= 200 and k - (SMOOTH - 1) >= 2:
            start = k - (SMOOTH - 1)
            break
    out = {"first_baseline": MEAN, "first_output": MEAN + SMOOTH - 1, "deflating_sample": None,
           "peaks": [], "map": 0, "sys": 0, "dia": 0, "pulse": 0, "final_sample": None}
    if start is None:
        return out
    out["deflating_sample"] = start + SMOOTH - 1 + MEAN
    peaks, inpulse, amp, tpk = [], False, 0.0, 0.0
    for i in range(start, len(smooth)):
        cur, prev = smooth[i], smooth[i - 1]
        if prev <= 0 < cur and not inpulse:
            inpulse, amp, tpk = True, cur, i * 0.01 + DELAY
        elif inpulse and cur < 0 <= prev:
            last = peaks[-1][0] if peaks else 0.0
            inpulse = False
            if 0.1 < amp < 1.0 and i * 0.01 > last + 0.2:
                peaks.append((tpk, amp))
        elif inpulse and cur > amp:
            amp, tpk = cur, i * 0.01 + DELAY
        if out["sys"] and out["dia"]:
            continue
        if i % 100 or base[i + SMOOTH - 1] > 70:
            continue
        amps = [a for _, a in peaks]
        j = int(np.argmax(amps)) if amps and max(amps) > 0 else 0
        out.update(map=0, sys=0, dia=0, pulse=0)
        if 1 <= j < len(peaks) - 1:
            top, tmax = amps[j], peaks[j][0]
            at = lambda t: base[int((t - DELAY) / 0.01)]
            out["pulse"], out["map"], out["map_t"] = 60 / (tmax - peaks[j - 1][0]), at(tmax), tmax
            s = next((p for p in reversed(peaks[:j]) if p[1] < 0.65 * top), None)
            d = next((p for p in peaks[j + 1:] if p[1] < 0.6 * top), None)
            if s and d:
                out["sys"], out["sys_t"], out["dia"], out["dia_t"] = at(s[0]), s[0], at(d[0]), d[0]
                out["final_sample"] = i + SMOOTH - 1 + MEAN
    out["peaks"] = peaks
    return out


falling = reading(cuff(3000, 180.0, -5.0))
for key in ("first_baseline", "first_output", "deflating_sample", "final_sample"):
    print("%s = %s" % (key, falling[key]))
print("peak count = %d, first %r, last %r" % (len(falling["peaks"]), falling["peaks"][0], falling["peaks"][-1]))
for key in ("map", "map_t", "sys", "sys_t", "dia", "dia_t", "pulse"):
    print("%s = %r" % (key, float(falling[key])))
rising = reading(cuff(3000, 40.0, 5.0))
print("rising: deflating %s, peaks %d, map %r" % (rising["deflating_sample"], len(rising["peaks"]), rising["map"]))
