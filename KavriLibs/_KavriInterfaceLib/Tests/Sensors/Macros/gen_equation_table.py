#!/usr/bin/python3
"""Prints the rows of kEquationOracle (EquationCalcTests.cpp): catalogue-style equations over constants
evaluated by a recursive-descent reader of its own, in which every precedence level groups from the right
('10-4-3' is 10-(4-3)) and a minus right before a number belongs to the number when it cannot be binary."""
import math
import re

EQUATIONS = [
    "10-4-3", "100/10/5", "2^3^2", "8/2*4", "2*3+4*5-6", "1-2*3^2-4", "17%5%3", "(10-4)-3",
    "2^-1", "-2^2", "3*-2+1", "((2+3))*4", "1.5E+3/3", ".5*4",
    "sqrt(2)", "SQRT(16)+1", "limit(5,0,3)", "limit(-1,0,3)", "limit(2,0,3)",
    "dewpoint(20,50)", "windchill(-5,10)", "windchill(20,10)", "heatindex(30,70)",
]


def tokens(text):
    out = []
    for tok in re.findall(r"\d*\.?\d+(?:[eE][-+]?\d+)?|[A-Za-z_]+|[-+*/^%(),]", text.replace(" ", "")):
        number = re.match(r"[\d.]", tok)
        if number and out and out[-1] == "-" and (len(out) == 1 or out[-2] in "+-*/^%(,"):
            out.pop()
            tok = "-" + tok
        out.append(tok)
    return out


FUNCTIONS = {
    "sqrt": lambda a: math.sqrt(a[0]),
    "limit": lambda a: a[1] if a[1] > a[0] else (a[2] if a[0] > a[2] else a[0]),
    "dewpoint": lambda a: (lambda l: (237.7 * l - 443.22) / (19.08 - l))(
        math.log(10 ** (7.5 * a[0] / (a[0] + 237.7)) * 6.11 * a[1] / 100)),
    "windchill": lambda a: windchill(a[0], a[1]),
    "heatindex": lambda a: (10 ** (7.5 * a[0] / (237.7 + a[0])) * 6.11 * a[1] / 100 - 10) * 0.55555 + a[0],
}


def windchill(t, v):
    f, m = 9 * t / 5 + 32, 2.237 * v
    if m >= 3 and f <= 50:
        f = 35.74 + 0.6215 * f - 35.75 * m ** 0.16 + 0.4275 * f * m ** 0.16
    return (f - 32) * 5 / 9


class Reader:
    LEVELS = [("+", "-"), ("*", "/", "%"), ("^",)]

    def __init__(self, text):
        self.t, self.i = tokens(text), 0

    def peek(self):
        return self.t[self.i] if self.i < len(self.t) else None

    def take(self):
        self.i += 1
        return self.t[self.i - 1]

    def level(self, n):
        if n == len(self.LEVELS):
            return self.primary()
        left = self.level(n + 1)
        if self.peek() in self.LEVELS[n]:
            op = self.take()
            right = self.level(n)
            return {"+": left + right, "-": left - right, "*": left * right, "/": left / right,
                    "%": math.fmod(left, right), "^": math.pow(left, right)}[op]
        return left

    def primary(self):
        tok = self.take()
        if tok == "(":
            value = self.level(0)
            self.take()
            return value
        if tok[0].isalpha():
            self.take()
            args = [self.level(0)]
            while self.take() == ",":
                args.append(self.level(0))
            return FUNCTIONS[tok.lower()](args)
        return float(tok)


for equation in EQUATIONS:
    print('        {"%s", %r},' % (equation, Reader(equation).level(0)))
