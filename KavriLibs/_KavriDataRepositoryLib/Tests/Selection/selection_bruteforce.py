#!/usr/bin/python3
"""Brute force of the region runs: rows whose x and y both lie in their ranges, runs split every 10,000 rows.

The columns come from the same 64-bit generator as SelThreadRandomColumns in ZSelectionThreadTests.cpp. The
printed figures are pasted into that test.
"""

ROWS = 100_000
BLOCK = 10_000
X_RANGE = (0.2, 0.7)
Y_RANGE = (0.1, 0.6)
MASK = (1 << 64) - 1


def generator(seed):
    state = seed
    while True:
        state = (state * 6364136223846793005 + 1442695040888963407) & MASK
        yield (state >> 11) / float(1 << 53)


def main():
    values = generator(12345)
    xs, ys = [], []
    for _ in range(ROWS):
        xs.append(next(values))
        ys.append(next(values))
    inside = [X_RANGE[0] <= x <= X_RANGE[1] and Y_RANGE[0] <= y <= Y_RANGE[1] for x, y in zip(xs, ys)]
    runs = []
    for row in range(ROWS):
        if not inside[row]:
            continue
        if runs and runs[-1][1] == row - 1 and row % BLOCK != 0:
            runs[-1][1] = row
        else:
            runs.append([row, row])
    count = sum(e - s + 1 for s, e in runs)
    half = count // 2
    before = 0
    midpoint = runs[-1][1]
    if count >= 3:
        for s, e in runs:
            if before + e - s + 1 > half:
                midpoint = s + half - before
                break
            before += e - s + 1
    print("runs", len(runs))
    print("count", count)
    print("first", runs[0][0], "last", runs[-1][1], "midpoint", midpoint)
    print("sum of begins", sum(s for s, _ in runs), "sum of ends", sum(e for _, e in runs))


if __name__ == "__main__":
    main()
