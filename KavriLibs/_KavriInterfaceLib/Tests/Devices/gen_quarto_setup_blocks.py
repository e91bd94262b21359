#!/usr/bin/env python3
"""Expected set-up blocks of the larger older interface, packed with struct as the device reads them.

Prints one hex line per case; the lines are pasted into QuartoInterfaceTests.cpp.
"""
import struct


def block(codes, gains, digital, motion, base, divider, motion_field, rotary, trigger=(0, 0, 0)):
    word = 0
    for code in reversed(codes):
        word = (word << 3) | code
    head = struct.pack(">HBBBBIIHBBBh", word, len(codes), gains, digital, motion, base, divider,
                       motion_field, rotary, trigger[0], trigger[1], trigger[2])
    body = head + bytes(30 - len(head) + 1)
    assert len(body) == 31
    return body + bytes([~sum(body) & 0xFF])


CASES = {
    # 20100 on channels 0 and 2 at 1 ms; no digital input in use
    "two analog channels": block([0, 2], 0, 0, 0, 1000, 1, 1, 0),
    # motion detectors on inputs 0 and 1 at 50 ms: bits 0b011 are sent as 1
    "two motion detectors": block([], 0, 0, 1, 100, 0, 50000 // 200 + 1, 0),
    # a lone motion detector on input 2 at 100 ms
    "lone motion detector": block([], 0, 0, 4, 100, 0, 100000 // 200 + 1, 0),
    # 20100 at gain index 2 on channel 1 (10 ms), a fine rotary sensor on input 2, a gate on input 3
    "gain rotary and gate": block([1], 2 << 2, (1 << 3) | (1 << 6), 0, 100, 10000 // 100, 1,
                                  (1 << 2) | (1 << 6)),
}

for name, data in CASES.items():
    print(f"{name}: {data.hex()}")
