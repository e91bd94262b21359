#!/usr/bin/python3
"""The normalised blackbody curve of the spectrometer's relative spectrum, computed with numpy.

Planck's spectral exitance at x micrometres and T kelvin, 37405 / (x^5 (exp(14388 / (x T)) - 1)),
divided by its peak value 1.288e-15 T^5. Prints C++ table rows {nanometres, kelvin, value} and, per
temperature, the peak of the curve over 200 to 3000 nm in 0.5 nm steps.
"""
import numpy as np

ROWS = [(400.0, 3100), (500.0, 3100), (656.3, 3100), (935.0, 3100), (1100.0, 3100),
        (550.0, 6500), (445.8, 6500), (700.0, 2000)]


def curve(nanometres, kelvin):
    x = np.asarray(nanometres, dtype=np.float64) / 1000.0
    return 37405.0 / (x ** 5 * (np.exp(14388.0 / (x * kelvin)) - 1.0)) / (1.288e-15 * float(kelvin) ** 5)


for nm, k in ROWS:
    print("{%r, %d, %r}," % (nm, k, float(curve(nm, k))))
grid = np.arange(200.0, 3000.0, 0.5)
for k in (2000, 3100, 6500):
    values = curve(grid, k)
    print("peak T=%d at %r nm: %r" % (k, float(grid[np.argmax(values)]), float(values.max())))
