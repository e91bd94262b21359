#!/usr/bin/env python3
"""Record bytes of the smaller older serial interface and the values its sensors should receive.

Sample records: 0x10, then one big-endian signed 16-bit value per entry (analog entries first).
Edge records: 0x20 | states, then the time in 100 us units (big-endian 32-bit).
Reading records: 0x50, big-endian unsigned 16-bit value, four unused bytes.
"""
import struct

COUNTS_PER_VOLT = 3276.8


def sample(*values):
    return struct.pack(">B" + "h" * len(values), 0x10, *values)


def edge(states, ticks):
    return struct.pack(">BI", 0x20 | states, ticks)


def reading(value):
    return struct.pack(">BH4x", 0x50, value)


def show(name, data, note=""):
    print(f"{name}: {data.hex()} {note}")


# Channel 1 at gain 10 (range 10), then channel 2 at gain 1 (range 1).
show("analog pair", sample(16384, -8192),
     f"-> {16384 / COUNTS_PER_VOLT / 10!r} {-8192 / COUNTS_PER_VOLT / 1!r}")
# A rotary sensor on both inputs: v - w.
show("rotary", sample(300, -25), f"-> {300 - (-25)}")
show("edge input 1 low", edge(0b1101, 12345), f"-> t={12345 / 10000!r}")
show("reading", reading(0xBEEF), f"-> {0xBEEF}")
