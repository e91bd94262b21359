#!/usr/bin/python3
"""Brute-force nearest rows for ZNearestDataPointTests: the same generator as the test, every row
compared in order (strictly nearer wins), excluded rows skipped but counted for the neighbour flags."""

ROWS = 30000
TARGETS = [  # x, y, x weight, y weight
    (100.05, 50.0, 1.0, 1.0),
    (0.0, 0.0, 1.0, 1.0),
    (199.9, 99.9, 1.0, 0.5),
    (73.3, 12.0, 1.0, 0.0),
    (-5.0, 40.0, 0.2, 3.0),
]


def rows():
    state = 12345
    out = []
    for _ in range(ROWS):
        draws = []
        for _ in range(3):
            state = (1103515245 * state + 12345) % 2147483648
            draws.append(state >> 8)
        x = (draws[0] % 2000) / 10.0
        y = (draws[1] % 1000) / 10.0
        excluded = draws[2] % 17 == 0
        out.append((x, y, excluded))
    return out


def nearest(data, tx, ty, wx, wy):
    best = float("inf")
    found = None
    xs = [x for x, _, _ in data]
    for i, (x, y, excluded) in enumerate(data):
        if excluded:
            continue
        d = ((tx - x) * wx) ** 2 + ((ty - y) * wy) ** 2
        if d < best:
            best, found = d, i
    fx = data[found][0]
    smaller = min(xs) < fx - 1e-9
    larger = max(xs) > fx + 1e-9
    return found, smaller, larger


data = rows()
for t in TARGETS:
    i, smaller, larger = nearest(data, *t)
    print("{%d, %s, %s}, // x %.1f y %.1f" % (i, str(smaller).lower(), str(larger).lower(), data[i][0], data[i][1]))
