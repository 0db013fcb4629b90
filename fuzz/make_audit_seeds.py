#!/usr/bin/env python3
"""Writes the seed corpora of the payment-module, parameter, binary and
coffee-machine audit targets from the hand-written vectors of their tests.

Run from anywhere: python3 fuzz/make_audit_seeds.py. Rerunning rewrites the
same files (named by their SHA-1).
"""
import hashlib
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, blobs):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for b in blobs:
        with open(os.path.join(folder, hashlib.sha1(b).hexdigest()), "wb") as f:
            f.write(b)


def u32(*values):
    return b"".join(struct.pack("<I", v & 0xFFFFFFFF) for v in values)


def block(kind, data, length=None):
    n = len(data) if length is None else length
    return bytes([kind]) + struct.pack("<H", n) + data + b"\r\n"


def money(length):
    d = b"".join(u32(1000 + i) for i in range(length // 4 + 1))[:length]
    if length >= 216:
        d = bytearray(d)
        d[80:112] = b"NRI\x00" + b"  123456    " + b"G-13        " + u32(0x0102ABCD)
        d[112:144] = b"JCM\x00" + b"0007788     " + b"DBV-300     " + u32(1)
        d = bytes(d)
    return d


pm_blocks = [
    block(6, money(48)) + block(1, u32(150, 0xFFFFFFFF)) + block(7, u32(3, 0xFFFFFFFF)),
    block(6, money(216)) + block(0, u32(5, 9)),
    block(1, u32(7, 8), 400)[:13],
    block(1, u32(7)) + b"\x07\x10",
    block(5, b"\x01" * 4) + block(12, u32(1)) + block(1, u32(3)),
]
pm_texts = [
    b"PM*1*100*200\r\nPM*7*1*2*3",
    b"PM*10*7\r\nPM*1*3\r\nPM*1*9",
    b"PM*7*5**x*\r\nPM*5*258*-1\r\nPM*6*1*2*3",
    b"PM*0*5*9\r\nPM*11*4294967296",
]
write("pmaudit", [b"\x00" + b for b in pm_blocks] + [b"\x01" + t for t in pm_texts])

vmp_audits = [
    bytes([1, 67, 0, 0, 1, 2, 0, 0x1E, 0x00, 0x02, 0x01, 0x02]),
    bytes([1, 67, 0, 0, 1, 2, 0, 0x7D, 105, 1, 0xAB, 0x7D, 105, 0]),
    bytes([1, 67, 0, 0, 1, 2, 0, 0x65, 30, 1, 0x13, 0x7D, 1, 2, 0x04, 0xD2]),
    bytes([1, 67, 0, 0, 1, 2, 0, 0x1E, 1, 1, 7, 0x1E, 2, 3, 1]),
    bytes([0x1E, 3, 1, 9, 2, 2]),
]
vmp_texts = [
    b"10 01.02.2026 10:00 0  1 43 123456 0  0 \r\n0651E000013\r\n01E0000000096\r\n07D01000004D2\r\n\r\n",
    b"0  0  1 43 0 0  0 \r\n01E00000500\r\n",
]
write("vmpaudit", [b"\x00" + a for a in vmp_audits] + [b"\x01" + t for t in vmp_texts])


def rec(ident, value):
    return struct.pack("<H", ident) + bytes([len(value)]) + bytes(value)


write("binaryaudit", [
    bytes([0xB3, 0x00, 0x01, 0x05]),
    bytes([0xE7, 0x03, 0x02, 0x10, 0x00]),
    rec(20144, [0xFF, 0xFF, 0xFF, 0xFF]),
    rec(10000, [1, 2, 3, 4, 5]) + rec(74, []) + rec(74, [2]),
    rec(0, [0x32, 0]) + rec(20012, [7, 0, 0, 0]),
    rec(10000, [0x39, 0x30]) + rec(82, [100]) + rec(20006, [3]) + rec(76, [5]) + rec(20000, [1]) + b"\xB3",
])


def coffee(kind, sub, *numbers):
    return bytes([kind, sub]) + u32(*numbers)


write("coffeeaudit", [
    coffee(2, 0, 1, 2, 3, 4) + b"\x02" * 17,
    coffee(2, 3, 10, 20, 30, 40) + coffee(2, 3, 11, 21, 31, 41) + coffee(4, 1, 100, 200, 0, 0)
    + coffee(4, 0, 5, 6, 0, 0) + coffee(7, 0, 0xFFFFFFFF, 3, 0, 0) + coffee(9, 0, 1, 1, 1, 1),
])
