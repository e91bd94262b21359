#!/usr/bin/python3
"""Prints datasheets.inc: binary sensor data sheets packed with Python's struct, as C++ initialisers.

Usage: /usr/bin/python3 gen_datasheets.py > datasheets.inc
Each entry: { name, { bytes } }. The layout (little-endian): sensor ID, maximum size, size, extension
size, class (u16 each); version (4 ASCII characters); model (10 bytes); measurement count (u16);
icon (32 bytes); name (NUL-terminated); minimum, maximum and default rate, latency, warm-up (u32
each); the measurements; the main checksum (the complement of the 32-bit byte sum before it); then
the extension block of records (tag u8, length u16, content) and its own checksum.
"""
import struct

MASK = 0xFFFFFFFF


def number(value, floats):
    if floats:
        return struct.pack('<f', value)
    return struct.pack('<i', int(round(value * 65536)))


def text(s):
    return s.encode('utf-8') + b'\0'


def utf16(s):
    return s.encode('utf-16-le') + b'\0\0'


def descriptor(kind, length, rest=b'', params=(), floats=False):
    return struct.pack('<bb', kind, length) + rest + b''.join(number(p, floats) for p in params)


def measurement(mid, name, units, desc, flags=0x0F, accuracy=0.5, precision=2, display=2,
                limits=(-10.0, 10.0, -5.0, 5.0), floats=False):
    body = struct.pack('<H', mid) + text(name) + text(units) + desc
    body += struct.pack('<B', flags) + number(accuracy, floats) + struct.pack('<BB', precision, display)
    body += b''.join(number(v, floats) for v in limits)
    return body


def record(tag, content, claimed=None):
    return struct.pack('<BH', tag, len(content) if claimed is None else claimed) + content


def sheet(sensor_id=5000, version=b'2.01', measurements=(), extension=None, name='Test Sensor',
          rates=(0x80000005, 100, 20), max_size=None, size=None, count=None, checksum_delta=0,
          ext_checksum_delta=0, model=b'TST-1', icon=bytes(range(32)), class_=3, ext_size=None):
    body_measurements = b''.join(measurements)
    head_rest = version + model.ljust(10, b'\0')
    head_rest += struct.pack('<H', len(measurements) if count is None else count)
    head_rest += icon + text(name)
    head_rest += struct.pack('<5I', rates[0], rates[1], rates[2], 7, 3000)
    main_len = 10 + len(head_rest) + len(body_measurements) + 4
    ext = b''
    if extension is not None:
        records = b''.join(extension)
        ext = records + struct.pack('<I', (~sum(records) + ext_checksum_delta) & MASK)
    size_field = main_len if size is None else size
    ext_field = len(ext) if ext_size is None else ext_size
    max_field = max(size_field, 256) if max_size is None else max_size
    head = struct.pack('<5H', sensor_id, max_field, size_field, ext_field, class_)
    main = head + head_rest + body_measurements
    main += struct.pack('<I', (~sum(main) + checksum_delta) & MASK)
    return main + ext


def simple(mid, floats=False, name=None):
    return measurement(mid, name if name is not None else 'M%d' % mid, 'm', descriptor(3, 10, struct.pack('<H', 1),
                       (1.5, -2.25, 0.125, 4.0), floats), floats=floats)


def full_v2():
    ms = [
        measurement(7, 'Smoothed', 'm/s', descriptor(4, 8, struct.pack('<Hb', 2, 1), (3.0,))),
        measurement(2, 'Raw', 'V', descriptor(1, 3, struct.pack('<b', 2)), flags=0xC5),
        measurement(5, 'Poly', 'N', descriptor(5, 10, struct.pack('<H', 2), (0.5, 2.0))),
        measurement(6, 'PolyShort', 'N', descriptor(5, 5, struct.pack('<H', 2))),
        measurement(9, 'Label', '', descriptor(6, 6, text('abc'))),
        measurement(3, 'User', 'g', descriptor(7, 20, struct.pack('<HB', 2, 0x05), (1.0, 2.0, 3.0, 4.0))),
        measurement(4, 'Combo', 'N', descriptor(8, 30, struct.pack('<b', 2) + struct.pack('<HH', 2, 3)
                                                 + struct.pack('<b', 8), (1.0, 0.0, 0.0, 1.0))),
        measurement(1, 'Direct', '\u00b0C', descriptor(0, 2), display=1),
        measurement(8, 'Odd', 'x', descriptor(42, 2), display=9),
    ]
    commands = (struct.pack('<BB', 0x21, 4) + bytes(16)) + (struct.pack('<BB', 0x22, 8) + bytes(16))
    texts = struct.pack('<H', 17) + utf16('Sensor text') + struct.pack('<H', 7) + utf16('a') + utf16('b') \
        + utf16('c') + struct.pack('<H', 99)
    labels = struct.pack('<H', 2) + text('raw label') + struct.pack('<H', 98)
    ext = [record(1, commands), record(2, texts), record(3, labels), record(9, b'\x01\x02\x03')]
    return sheet(measurements=ms, extension=ext)


def sized(total):
    """A sheet of exactly `total` bytes through the main checksum (padding in measurement names)."""
    count = 9
    pad = total - len(sheet(measurements=[simple(i + 1, name='') for i in range(count)]))
    names = []
    for _ in range(count):
        chunk = min(pad, 1000)
        names.append('x' * chunk)
        pad -= chunk
    assert pad == 0
    data = sheet(measurements=[simple(i + 1, name=n) for i, n in enumerate(names)], max_size=max(total, 8192))
    assert len(data) == total, (len(data), total)
    return data


def cases():
    yield 'float_20000', sheet(sensor_id=20000, measurements=[simple(1, True)])
    yield 'float_30999', sheet(sensor_id=30999, measurements=[simple(1, True)])
    yield 'fixed_19999', sheet(sensor_id=19999, measurements=[simple(1)])
    yield 'fixed_31000', sheet(sensor_id=31000, measurements=[simple(1)])
    yield 'size_8192', sized(8192)
    yield 'size_8193', sized(8193)
    yield 'size_above_maximum', sheet(measurements=[simple(1)], max_size=100)
    yield 'count_32', sheet(measurements=[simple(i) for i in range(1, 33)])
    yield 'count_33', sheet(measurements=[simple(i) for i in range(1, 34)])
    yield 'bad_checksum', sheet(measurements=[simple(1)], checksum_delta=1)
    yield 'size_field_mismatch', sheet(measurements=[simple(1)], size=60)
    yield 'full_v2', full_v2()
    yield 'bad_extension_checksum', sheet(measurements=[simple(1)], extension=[record(9, b'ab')],
                                          ext_checksum_delta=1)
    yield 'extension_record_too_long', sheet(measurements=[simple(1), simple(2)],
                                             extension=[record(3, struct.pack('<H', 1) + text('t'), 200)])
    yield 'extension_size_4', sheet(version=b'2.00', measurements=[simple(1)], extension=[], ext_size=4)
    yield 'version_1_05', sheet(version=b'1.05', measurements=[simple(1)], extension=[record(9, b'z')])
    yield 'version_1_05_flag_zero', sheet(version=b'1.05', measurements=[
        measurement(1, 'Hidden', 'm', descriptor(0, 2), flags=0)])
    yield 'version_0_00', sheet(version=b'0.00', measurements=[
        measurement(1, 'Bits', 'm', descriptor(0, 2), flags=0x4A)])
    yield 'version_2_1_nul', sheet(version=b'2.1\0', measurements=[simple(1)])


print('// Generated by gen_datasheets.py with Python\'s struct; do not edit.')
for name, data in cases():
    print('{"%s", {%s}},' % (name, ', '.join(str(b) for b in data)))
