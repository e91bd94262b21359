"""Figures pasted into SpectrometerInterfaceTests.cpp: boxcar smoothing and absorbance."""
import struct

import numpy as np

# Boxcar of half-width 2 over a ramp with one line; the edges keep the values read.
values = np.array([(i * 7) % 11 + (40.0 if i == 7 else 0.0) for i in range(15)])
w = 2
smoothed = values.copy()
smoothed[w:len(values) - w] = np.convolve(values, np.ones(2 * w + 1) / (2 * w + 1), mode="valid")
print("boxcar", ", ".join(repr(float(v)) for v in smoothed))

# Absorbance of intensity, dark and reference per pixel, the transmittance kept from 0.001 to 1.
intensity = np.array([50.0, 10.5, 30.0, 0.01, 90.0])
dark = np.array([5.0, 10.0, 5.0, 0.0, 5.0])
reference = np.array([95.0, 10.0, 55.0, 40.0, 50.0])
span = reference - dark
span[span == 0] = 1.0
t = np.clip((intensity - dark) / span, 0.001, 1.0)
print("transmittance", ", ".join(repr(float(v)) for v in 100 * t))
print("absorbance", ", ".join(repr(float(v)) for v in -np.log10(t)))

# The maker's coefficient block: signature, type 3, 16 bytes of two coefficients.
block = struct.pack("<IHH2d", 0x0CA1DA4A, 3, 16, 380.0, 0.25).ljust(256, b"\0")
print("block", block[:24].hex(" "))
