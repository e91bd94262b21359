#!/usr/bin/env python3
"""Writes linear_scale_values_table.inc: the division layouts an axis should choose, from a separate
Python model of the scale-value controller (automatic choice, fixed gridlines and date-time tables).

Run from this folder: python3 linear_scale_values.py > linear_scale_values_table.inc
"""
import math

EPSILON = 2.220446049250313e-16
ORDINARY = [(0.1, 5.0), (0.2, 4.0), (0.5, 5.0)]
DATE_TIME = [
    [(1, 5), (2, 4), (5, 5), (30, 3), (60, 6)],
    [(60, 6), (300, 5), (900, 4), (1800, 6)],
    [(3600, 6), (21600, 6), (43200, 6)],
    [(86400, 4)],
    [(604800, 7)],
    [(2592000, 4)],
    [(31536000, 2), (157680000, 2), (315360000, 5), (3153600000, 2)],
]
BOUNDS = [150, 21600, 259200, 1123200, 5184000, 63072000]


class Controller:
    def __init__(self, maximum_divisions, minimum_divisions=4.0, date_time=False):
        self.limit = maximum_divisions
        self.lower = minimum_divisions
        self.date_time = date_time
        self.index = 0
        self.minimum, self.maximum, self.range = 0.0, 1.0, 1.0
        self.majors, self.minors, self.first, self.size = 4.0, 3.0, 0.0, 10.0
        self.mantissa, self.exponent = 1.0, 0.0
        self.commanded = (0.0, 1.0)
        self.table = list(ORDINARY)

    def entry_size(self, i):
        if i >= len(self.table):
            i = 0
        if self.date_time:
            return float(self.table[i][0])
        return math.pow(10.0, self.exponent) * self.table[i][0]

    def count_for(self, s):
        f = math.floor(self.minimum / s) * s
        n = math.ceil((self.maximum - f) / s)
        if s * n + f < self.maximum:
            n += 1
        return float(n)

    def set_range(self, a, b):
        if a == b:
            return False
        if self.date_time and abs(b - a) < 2.0:
            return False
        self.minimum, self.maximum = min(a, b), max(a, b)
        self.range = self.maximum - self.minimum
        m = max(abs(a), abs(b))
        d = 1 if m < 10 else min(308, len(str(int(m))))
        e = math.pow(10.0, d) * EPSILON
        if e > self.range:
            self.maximum += e / 2
            self.minimum -= e / 2
            self.range = self.maximum - self.minimum
        self.index = 0
        if self.date_time:
            cls = sum(1 for bound in BOUNDS if self.range >= bound)
            self.table = DATE_TIME[cls]
            self.size = self.entry_size(0)
            self.adjust_date_time()
        else:
            self.table = list(ORDINARY)
            self.adjust()
        self.commanded = (self.minimum, self.maximum)
        return True

    def adjust(self):
        self.first = math.floor(self.minimum / self.size) * self.size
        self.majors = self.count_for(self.size)
        for i in range(len(self.table)):
            if self.entry_size(i) == self.size:
                self.minors = self.table[i][1]
                break

    def adjust_date_time(self):
        self.first = math.floor(self.minimum / self.size) * self.size
        if self.first < self.minimum and self.first + self.size * self.majors < self.maximum:
            self.majors += 1
        self.minors = float(self.table[self.index][1])

    def mantissa_exponent(self, v):
        v = min(max(v, 2.2250738585072014e-308), 1.7976931348623157e308)
        e = 0
        while v > 10.0:
            if e + 1 > 306:
                e, v = 306, 1.0
                break
            e += 1
            v /= 10.0
        while v < 1.0:
            if e - 1 <= -305:
                e, v = -305, 1.0
                break
            e -= 1
            v *= 10.0
        return v, float(e)

    def up(self):
        self.index += 1
        if self.index >= len(self.table):
            self.index = 0
            self.exponent += 1.0
        self.size = self.entry_size(self.index)
        self.majors = self.count_for(self.size)

    def down(self):
        if self.index >= len(self.table):
            self.index = 0
        if self.index == 0:
            self.index = len(self.table) - 1
            self.exponent -= 1.0
        else:
            self.index -= 1
        self.size = self.entry_size(self.index)
        self.majors = self.count_for(self.size)

    def apply(self, i):
        j = i if i < len(self.table) else 0
        self.size = self.entry_size(j)
        self.majors = self.count_for(self.size)
        self.minors = self.table[j][1]
        self.index = j
        self.adjust()

    def use_next(self):
        self.index += 1
        if self.index >= len(self.table):
            self.index = 0
            self.exponent += 1.0
        self.apply(self.index)

    def desired(self, n):
        if self.date_time:
            self.choose_date_time()
            return
        if self.minimum < 0 < self.maximum and n <= 1:
            n = 5.0
        t = self.range / n
        self.mantissa, self.exponent = self.mantissa_exponent(self.range)
        self.apply(self.index)
        if self.size == t:
            return
        if self.size > t:
            while True:
                self.down()
                if not (self.size > t and self.majors <= self.limit):
                    break
            self.up()
        else:
            while True:
                self.up()
                if not (t > self.size and self.majors <= self.limit):
                    break
            self.down()
        while self.majors > self.limit:
            self.use_next()
        self.adjust()
        if self.majors > 30 or math.isnan(self.majors) or math.isinf(self.majors):
            self.majors = 30.0

    def digits(self):
        _, e = self.mantissa_exponent(self.size)
        if e >= 0:
            return 0.0
        d = -e
        m = self.table[self.index][0] * 10.0
        if m != math.floor(m):
            d += 1
        return d

    def choose_date_time(self):
        def count(i):
            s = self.table[i][0]
            return 1.0 if s == 0 else float(math.ceil(self.range / s))
        i, n = 0, count(0)
        while n > self.limit and i < len(self.table):
            i += 1
            if i < len(self.table):
                n = count(i)
        past = i >= len(self.table)
        if past:
            while n < 100 and self.range > n * self.size:
                n += 1
        if n < self.lower:
            n = self.lower
        elif not past and n > self.limit:
            n = self.limit
        if past:
            i = len(self.table) - 1
        self.index = i
        self.majors = n
        self.minors = float(self.table[i][1])
        self.size = float(self.table[i][0])
        self.adjust_date_time()

    # Fixed gridlines.
    def candidates(self, start, count):
        s = self.entry_size(self.index)
        return s, s * start, count * s + s * start

    @staticmethod
    def status(cmin, cmax, first, last):
        if cmin > last:
            return 1
        if first > cmax:
            return 5
        if cmin >= first and last >= cmax:
            return 0
        if first >= cmin and cmax >= last:
            return 3
        if cmin >= first and cmax >= last:
            return 2
        return 4 if (last >= cmax and first >= cmin) else 3

    @staticmethod
    def ratio(cmin, cmax, first, last):
        if cmin > last or first > cmax:
            return 0.0
        r = cmax - cmin
        if (cmin >= first and last >= cmax) or (first >= cmin and cmax >= last):
            return (last - first) / r
        if cmin >= first and cmax >= last:
            return (last - cmin) / r
        if first >= cmin and last >= cmax:
            return (cmax - first) / r
        return 1.0

    def required(self, major, minor, start, distribution):
        lo, hi = self.commanded
        if lo <= 0 <= hi:
            d = 3 if hi >= -lo else 2
        else:
            d = 1 if hi < 0 else 0
        if distribution not in (0, 1, 2, 3) or (distribution == 0 and d == 1) or (distribution == 1 and d == 0):
            return
        ok = self.maximize(distribution, lo, hi, start, major)
        if ok:
            self.size = self.entry_size(self.index)
            self.first = self.size * start
            self.majors = float(major)
            self.minors = float(minor)

    def maximize(self, dist, cmin, cmax, start, count):
        bound = 15 * len(self.table) - 1
        box = list(self.candidates(start, count))

        def step(grow):
            self.up() if grow else self.down()
            box[:] = self.candidates(start, count)

        def step_while(grow, cond):
            k = 0
            while k < bound and cond():
                step(grow)
                k += 1

        def in_view():
            return box[1] <= cmin and cmax <= box[2]

        if dist == 0:
            if start == 0:
                return self.point(cmax, start, count, box)
            if cmin <= 0:
                step_while(True, lambda: box[1] < cmax)
                self.change(False, cmin, cmax, start, count, box, 1)
            else:
                step_while(False, lambda: cmin < box[2])
                self.change(True, cmin, cmax, start, count, box, 5)
            return True
        if dist == 1:
            if start + count == 0:
                return self.point(cmin, start, count, box)
            if cmax >= 0:
                step_while(True, lambda: cmin < box[2])
                self.change(False, cmin, cmax, start, count, box, 5)
            else:
                step_while(False, lambda: box[1] < cmax)
                self.change(True, cmin, cmax, start, count, box, 1)
            return True
        s = self.status(cmin, cmax, box[1], box[2])
        if s in (3, 4, 5):
            if cmin < 0 and start == 0:
                if box[2] < cmax:
                    step_while(True, lambda: box[2] < cmax)
                elif box[2] > cmax:
                    step_while(False, lambda: cmax < box[2])
                    step(True)
            else:
                step_while(True, lambda: not in_view())
        elif s in (1, 2):
            step_while(True, lambda: not in_view())
        else:
            step_while(False, in_view)
            step(True)
        return True

    def point(self, p, start, count, box):
        bound = 50 * len(self.table) - 1

        def step(grow):
            self.up() if grow else self.down()
            box[:] = self.candidates(start, count)

        def status():
            return 1 if p > box[2] else (5 if box[1] > p else 0)

        s = status()
        if s == 0:
            k = 0
            while k < bound and status() == 0:
                step(False)
                k += 1
            step(True)
            return True
        result = True
        for _ in range(bound):
            if s == 5:
                step(not (box[1] > 0 or box[2] < 0))
                if p > box[2]:
                    result = False
            else:
                step(True)
                if p < box[1]:
                    result = False
            if status() == 0:
                return result
            if not result:
                return False
        return result

    def change(self, grow, cmin, cmax, start, count, box, target):
        saved = dict(self.__dict__)
        s = self.status(cmin, cmax, box[1], box[2])
        r = self.ratio(cmin, cmax, box[1], box[2])
        if s != target and s != 0:
            ending = 'ran out'
            for _ in range(5 * len(self.table) - 1):
                self.up() if grow else self.down()
                box[:] = self.candidates(start, count)
                r2 = self.ratio(cmin, cmax, box[1], box[2])
                if box[1] <= cmin and cmax <= box[2]:
                    ending = 'in view'
                    break
                if self.status(cmin, cmax, box[1], box[2]) == target:
                    ending = 'target'
                    break
                if r2 < r:
                    ending = 'ratio'
                    break
                r = r2
            if ending == 'target':
                self.__dict__.update(saved)
                box[:] = self.candidates(start, count)
            elif ending != 'in view':
                self.down() if grow else self.up()
                box[:] = self.candidates(start, count)


def g(v):
    return repr(float(v))


AUTOMATIC = [
    (0, 10, 5, 15), (0, 37, 5, 15), (-3.7, 12.2, 8, 15), (-1, 10, 4, 15), (-10, 10, 6, 12), (0, 1, 5, 15),
    (0, 0.37, 4, 15), (0.001, 0.0042, 6, 12), (-5, 5, 1, 12), (12, 13.5, 6, 12), (-250, -3, 5, 15),
    (1e6, 1e6 + 1e-9, 4, 15), (0, 1e9, 7, 20), (-0.05, 0.05, 8, 12), (3, 7, 4, 10), (0, 100, 20, 20),
    (-1e-6, 3e-6, 5, 15), (99.5, 100.5, 6, 12), (0, 2, 12, 12), (-7.25, 81.5, 9, 15),
]
FIXED = [
    # (minimum, maximum, desired, major, minor, start, distribution)
    (0, 37, 5, 5, 5, 0, 0), (2, 37, 5, 5, 4, 1, 0), (-37, -2, 5, 5, 5, -5, 1),
    (-37, 0, 5, 4, 5, -4, 1), (-12, 37, 6, 6, 5, -1, 3), (-37, 12, 6, 6, 5, -4, 2), (-3, 4, 8, 5, 2, 0, 3),
    (-10, 40, 6, 6, 5, -1, 3), (0.2, 0.9, 6, 4, 5, 0, 0), (5, 6, 6, 5, 5, 0, 3),
]
DATE = [
    # (range in seconds, minimum, maximum divisions)
    (10800, 4, 12), (100, 4, 15), (600, 6, 12), (86400 * 2, 4, 15), (86400 * 10, 4, 10), (86400 * 40, 4, 12),
    (86400 * 400, 4, 12), (86400 * 365 * 300, 4, 10), (3, 4, 15),
]

print('// Made by linear_scale_values.py; do not edit.')
print('// minimum, maximum, desired, limit -> size, first, majors, minors, digits')
print('static const AutomaticRow kAutomaticRows[] = {')
for lo, hi, n, limit in AUTOMATIC:
    c = Controller(limit)
    c.set_range(lo, hi)
    c.desired(n)
    print('    {%s, %s, %s, %s, %s, %s, %s, %s, %s},' % tuple(map(g, (lo, hi, n, limit, c.size, c.first, c.majors,
                                                                    c.minors, c.digits()))))
print('};')
print('// minimum, maximum, desired, major, minor, start, distribution -> size, first, majors, minors, index, exponent')
print('static const FixedRow kFixedRows[] = {')
for lo, hi, n, major, minor, start, dist in FIXED:
    c = Controller(15)
    c.set_range(lo, hi)
    c.desired(n)
    c.required(major, minor, start, dist)
    print('    {%s, %s, %s, %s, %s, %s, %d, %s, %s, %s, %s, %d, %s},' % (
        g(lo), g(hi), g(n), g(major), g(minor), g(start), dist, g(c.size), g(c.first), g(c.majors), g(c.minors),
        c.index, g(c.exponent)))
print('};')
print('// range from 1e9 s, minimum, maximum divisions -> size, first, majors, minors')
print('static const DateTimeRow kDateTimeRows[] = {')
for r, lower, limit in DATE:
    c = Controller(limit, lower, date_time=True)
    ok = c.set_range(1e9, 1e9 + r)
    c.desired(5)
    print('    {%s, %s, %s, %s, %s, %s, %s, %s},' % tuple(map(g, (r, lower, limit, 1 if ok else 0, c.size, c.first,
                                                                c.majors, c.minors))))
print('};')
