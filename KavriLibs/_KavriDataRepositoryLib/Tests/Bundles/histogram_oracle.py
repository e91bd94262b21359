#!/usr/bin/python3
# Expected counts of ZDataBundleHistogramTests' random column: numpy.histogram over the same edges as the
# bundle lays out (bins centred on whole multiples of the size, the bin holding the maximum included).
import math
import numpy

COUNT = 100000
SIZE = 0.25


def values():
    x = 12345
    out = []
    for _ in range(COUNT):
        total = 0.0
        for _ in range(3):
            x = (1664525 * x + 1013904223) % 2**32
            total += x / 4294967296.0
        out.append((total - 1.5) * 4.0)
    return out


def minimum_bin(m, w):
    h = w / 2.0
    if -h < m < h:
        return -h
    if m > 0:
        return math.floor((m + h) / w) * w - h
    return math.floor((m - h) / w) * w + h


v = values()
low = minimum_bin(min(v), SIZE)
bins = math.floor((max(v) - low) / SIZE) + 1
edges = [low + k * SIZE for k in range(bins + 1)]
counts, _ = numpy.histogram(v, bins=edges)
print("minimum bin", low, "bins", bins)
print(", ".join(str(c) for c in counts))
