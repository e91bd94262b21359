#!/usr/bin/python3
"""Expected spectrum figures for FFTBundleTest.cpp, from numpy.fft.rfft.

Amplitude of bin k of n samples: 2*|X_k|/n (the DC bin |X_0|/n); bin k lies at k*fs/n and the bundle's
row k-1 shows it at (k-0.5)*fs/n.
"""
import numpy as np


def amplitudes(samples, n):
    padded = np.zeros(n)
    padded[: len(samples)] = samples
    return 2.0 * np.abs(np.fft.rfft(padded)) / n


def run_value(i):
    # The measured column of the test runs: a slow ramp, a sine off the bin grid and an offset.
    return 0.02 * i + 1.5 * np.sin(2 * np.pi * 1.3 * 0.05 * i) + 0.25


# First change at last index 9: rows 0..8 zero-filled to 512 samples, time step 0.05 s.
first = [run_value(i) for i in range(9)]
a = amplitudes(first, 512)
print("rows 0..8 padded to 512, fs 20 Hz")
for k in (1, 2, 5, 40, 254):
    print(f"  bin {k:3d} (row {k - 1:3d}) at {(k - 0.5) * 20.0 / 512:.10f} Hz: {a[k]:.15g}")

# 600 rows, the newest 512 (rows 87..598) transformed.
window = [run_value(i) for i in range(87, 599)]
a = amplitudes(window, 512)
print("rows 87..598, 512 samples, fs 20 Hz")
for k in (1, 33, 34, 35, 100):
    print(f"  bin {k:3d} (row {k - 1:3d}): {a[k]:.15g}")
print(f"  peak bin {int(np.argmax(a[1:257])) + 1}, peak {a[1:257].max():.15g}")

# A sine of amplitude 3 exactly on bin 37 of 512 samples at 20 Hz.
sine = [3.0 * np.sin(2 * np.pi * 37 * i / 512) for i in range(87, 599)]
a = amplitudes(sine, 512)
print(f"sine on bin 37: row 36 at {36.5 * 20.0 / 512:.10f} Hz holds {a[37]:.15g}; "
      f"largest other {np.delete(a[1:255], 36).max():.3g}")

# Selected rows 100..199 of the first run's column, zero-filled to 512 samples.
selected = [run_value(i) for i in range(100, 200)]
a = amplitudes(selected, 512)
print("rows 100..199 padded to 512")
for k in (1, 3, 20, 100):
    print(f"  bin {k:3d} (row {k - 1:3d}): {a[k]:.15g}")
