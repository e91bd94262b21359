#!/usr/bin/env python3
"""Prints the field elements of Resources/WorldMagneticModel/WMM.COF at the points of the model tests,
as C++ table rows {year, height km, latitude, longitude, X, Y, Z, declination, inclination}.

Independent of the program's sum: the potential is built from scipy's associated Legendre functions
(Schmidt semi-normalised here, without the Condon-Shortley phase) and the field is its numerical gradient."""
import math
import os

from scipy.special import lpmv

HERE = os.path.dirname(os.path.abspath(__file__))
COF = os.path.join(HERE, "..", "..", "..", "..", "..", "Resources", "WorldMagneticModel", "WMM.COF")

A, F = 6378.137, 1 / 298.257223563
RE = 6371.2

POINTS = [(2025.0, 0, 80, 0), (2025.0, 0, 0, 120), (2025.0, 0, -80, -120),
          (2025.0, 100, 80, 0), (2025.0, 100, 0, 120), (2025.0, 100, -80, -120),
          (2027.5, 0, 80, 0), (2027.5, 0, 0, 120), (2027.5, 0, -80, -120),
          (2027.5, 100, 80, 0), (2027.5, 100, 0, 120), (2027.5, 100, -80, -120),
          (2025.0, 28, 89, -121), (2025.0, 48, 80, -96), (2027.5, 28, -45, 170), (2027.5, 48, 33, 250)]


def load():
    lines = open(COF).read().splitlines()
    epoch = float(lines[0].split()[0])
    c = {}
    for line in lines[1:]:
        if line.startswith("9999"):
            break
        n, m, g, h, dg, dh = line.split()
        c[(int(n), int(m))] = tuple(map(float, (g, h, dg, dh)))
    return epoch, c


def potential(c, dt, r, theta, lam):
    x = math.cos(theta)
    v = 0.0
    for (n, m), (g, h, dg, dh) in c.items():
        norm = 1.0 if m == 0 else math.sqrt(2 * math.factorial(n - m) / math.factorial(n + m)) * (-1) ** m
        p = norm * lpmv(m, n, x)
        v += RE * (RE / r) ** (n + 1) * ((g + dt * dg) * math.cos(m * lam) + (h + dt * dh) * math.sin(m * lam)) * p
    return v


def field(year, height, lat, lon):
    epoch, c = load()
    dt = year - epoch
    phi, lam = math.radians(lat), math.radians(lon)
    e2 = F * (2 - F)
    rc = A / math.sqrt(1 - e2 * math.sin(phi) ** 2)
    p = (rc + height) * math.cos(phi)
    z = (rc * (1 - e2) + height) * math.sin(phi)
    r = math.hypot(p, z)
    phis = math.asin(z / r)
    theta = math.pi / 2 - phis
    d = 1e-5
    dv_dr = (potential(c, dt, r + d, theta, lam) - potential(c, dt, r - d, theta, lam)) / (2 * d)
    dv_dt = (potential(c, dt, r, theta + d, lam) - potential(c, dt, r, theta - d, lam)) / (2 * d)
    dv_dl = (potential(c, dt, r, theta, lam + d) - potential(c, dt, r, theta, lam - d)) / (2 * d)
    xs = dv_dt / r  # north = -B_theta = (1/r) dV/dtheta
    ys = -dv_dl / (r * math.sin(theta))
    zs = dv_dr  # down = -B_r = dV/dr
    psi = phis - phi
    x = xs * math.cos(psi) - zs * math.sin(psi)
    zz = xs * math.sin(psi) + zs * math.cos(psi)
    h = math.hypot(x, ys)
    return x, ys, zz, math.degrees(math.atan2(ys, x)), math.degrees(math.atan2(zz, h))


def main():
    for year, height, lat, lon in POINTS:
        x, y, z, d, i = field(year, height, lat, lon)
        print(f"    {{{year}, {height}, {lat}, {lon}, {x:.2f}, {y:.2f}, {z:.2f}, {d:.4f}, {i:.4f}}},")
    # 2025-07-02: day 183 of 365.
    x, y, z, d, i = field(2025 + 182 / 365, 0, 45, -93)
    print(f"    // 45 N, 93 W, 0 km, 2025-07-02: declination {d:.4f}")


if __name__ == "__main__":
    main()
