#!/usr/bin/env python3
"""Writes the seed corpora of the response and result-set fuzz targets.

Run from anywhere: python3 fuzz/make_seeds.py. The files are small valid and
edge-case frames; rerunning rewrites them identically.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def null():
    return b"\x00"


def text(s):
    b = s.encode("cp1251") if isinstance(s, str) else s
    if len(b) <= 255:
        return b"\x01" + bytes([len(b)]) + b
    return b"\x02" + struct.pack(">I", len(b)) + b


def text12(b):
    return b"\x0c" + struct.pack(">I", len(b)) + b


def integer(v):
    if -128 <= v <= 127:
        return b"\x04" + struct.pack(">b", v)
    if -32768 <= v <= 32767:
        return b"\x09" + struct.pack(">h", v)
    return b"\x07" + struct.pack(">i", v)


def int64(v):
    return b"\x08" + struct.pack(">q", v)


def double(v):
    return b"\x05" + struct.pack(">d", v)


def single(v):
    return b"\x06" + struct.pack(">f", v)


def boolean(v):
    return b"\x0b" if v else b"\x0a"


def datetime_ms(ms):
    return b"\x03" + struct.pack(">q", ms)


def columns(cols):
    out = integer(len(cols))
    for name, type_no, size in cols:
        out += text(name) + integer(type_no) + integer(size) + integer(0)
    return out


def rows(rs):
    out = b""
    for r in rs:
        out += integer(0) + b"".join(r)
    return out


def result_set(cols, rs):
    return columns(cols) + rows(rs) + integer(1)


MIXED_COLS = [("id", 4, 0), ("name", 12, 40), ("price", 8, 15), ("qty", 5, 0), ("ok", 16, 0),
              ("dt", 93, 0), ("big", -5, 0), ("memo", 2005, 0), ("", -3, 16)]
MIXED_ROWS = [
    [integer(1), text("Кофе"), double(12.5), integer(3), boolean(True), datetime_ms(1700000000000),
     int64(1 << 40), text("x" * 300), text(b"\x00\x01\x02")],
    [integer(70000), null(), single(1.5), integer(-200), boolean(False), null(), int64(-1), text12(b"tag12"),
     null()],
]


def entry(values, sets):
    return struct.pack(">H", len(values)) + b"".join(values) + struct.pack(">H", len(sets)) + b"".join(sets)


def response(entries, request_no=1, error=0, second=0, message=""):
    m = message.encode("cp1251")
    return (b"R" + bytes([request_no]) + struct.pack(">HHH", error, second, len(m)) + m
            + struct.pack(">H", len(entries)) + b"".join(entries))


def all_values():
    return [null(), text(""), text("Привет"), text("y" * 256), text12(b"abc"), datetime_ms(0),
            datetime_ms(-1000), integer(-1), integer(300), integer(-70000), int64(5), double(-0.25),
            single(3.0), boolean(True), boolean(False)]


RESULT_SETS = {
    "two_rows": result_set([("id", 4, 0), ("name", 12, 40)], [[integer(1), text("a")], [integer(2), null()]]),
    "mixed_types": result_set(MIXED_COLS, MIXED_ROWS),
    "no_columns": result_set([], [[], []]),
    "empty": result_set([("id", 4, 0)], []),
    "size_8191": result_set([("t", 12, 8191)], [[text("ok")]]),
    "size_8192": result_set([("t", 12, 8192)], [[text("too big")]]),
    "error_count": integer(-1) + text("Ошибка сервера"),
    "error_row": columns([("id", 4, 0)]) + rows([[integer(1)]]) + integer(2) + text("deadlock"),
    "unknown_type": result_set([("odd", 1111, 0)], []),
    "unknown_tag": columns([("id", 4, 0)]) + integer(0) + b"\x0d",
    "negative_count": integer(-2),
    "truncated": result_set(MIXED_COLS, MIXED_ROWS)[:-7],
}

RESPONSES = {
    # first byte: request count - 1
    "one_empty": b"\x00" + response([entry([], [])]),
    "one_values": b"\x00" + response([entry(all_values(), [])]),
    "one_result_set": b"\x00" + response([entry([integer(7)], [result_set(MIXED_COLS, MIXED_ROWS)])]),
    "extra_set_skipped": b"\x01" + response([
        entry([], [RESULT_SETS["two_rows"], RESULT_SETS["mixed_types"]]),
        entry([text("second")], [RESULT_SETS["two_rows"], RESULT_SETS["empty"]])]),
    "three_requests": b"\x02" + response([
        entry([integer(1)], []), entry([], [RESULT_SETS["two_rows"]]),
        entry([integer(3)], [RESULT_SETS["two_rows"]])]),
    "server_error": b"\x00" + response([entry([], [])], error=17, second=3, message="Нет прав на операцию"),
    "error_in_set": b"\x00" + response([entry([], [RESULT_SETS["error_row"]])]),
    "bad_r": b"\x00" + b"Q" + response([entry([], [])])[1:],
    "wrong_echo": b"\x00" + response([entry([], [])], request_no=2),
    "count_mismatch": b"\x00" + response([entry([], []), entry([], [])]),
    "size_too_big": b"\x01" + response([entry([], [RESULT_SETS["size_8192"]]), entry([], [])]),
    "truncated": b"\x02" + response([entry([integer(1)], []), entry([], [RESULT_SETS["two_rows"]]),
                                     entry([], [])])[:-3],
}


def write(name, seeds):
    folder = os.path.join(HERE, "corpus", name)
    os.makedirs(folder, exist_ok=True)
    for key, data in seeds.items():
        with open(os.path.join(folder, key + ".bin"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    write("resultset", RESULT_SETS)
    write("response", RESPONSES)
