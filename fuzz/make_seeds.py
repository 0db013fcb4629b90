#!/usr/bin/env python3
"""Writes the seed corpora of the binary fuzz targets (responses, result sets,
and what zx-server reads from its clients).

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


def request(kind, params, long_count=False):
    count = struct.pack(">H", 0xFFFF) + struct.pack(">I", len(params))[1:] if long_count \
        else struct.pack(">H", len(params))
    return struct.pack(">H", kind) + count + b"".join(params)


def frame_body(requests, request_no=1, count=None):
    n = len(requests) if count is None else count
    return bytes([request_no]) + struct.pack(">H", n) + b"".join(requests)


SERVER_FRAMES = {
    "empty_batch": frame_body([]),
    "select": frame_body([request(1, [text("select id, name from tdItem where id = ?"), integer(1), integer(4),
                                      integer(2)])]),
    "two_requests": frame_body([request(53, [integer(1), integer(2)]), request(4, [])]),
    "all_values": frame_body([request(2, all_values())]),
    "long_count": frame_body([request(8, [null()] * 3, long_count=True)]),
    "huge_text": frame_body([request(1, [b"\x02" + struct.pack(">I", 0xFFFFFFF0) + b"select"])]),
    "count_overstated": frame_body([request(1, [])], count=60000),
    "params_overstated": frame_body([struct.pack(">HH", 1, 0xFFFF) + b"\xff\xff\xff" + null()]),
    "truncated": frame_body([request(1, [text("select 1 from rdb$database")])])[:-5],
    "unknown_tag": frame_body([request(1, [b"\x0d"])]),
}

HANDSHAKES = {
    "client": text("5.12\rzx\r") + text(b"\x01\x02\x03\x04\x05\x06") + text("Admin") + text(""),
    "cyrillic": text("5.12\rzx\rпк") + text(b"abcdef") + text("иванов") + text("пароль"),
    "long_login": text("5.12") + text(b"abcdef") + text("x" * 5000) + text("p"),
    "announces_4g": text("5.12") + b"\x02\xff\xff\xff\xff" + b"abc",
    "not_texts": integer(5) + null() + boolean(True) + int64(7),
    "truncated": text("5.12\rzx\r") + text(b"abcdef") + text("Admin")[:3],
}


def post_record_block(detail, table, master, link, self_field, entries):
    out = integer(1) + integer(detail) + text(table) + (text(master) if master else null()) \
        + (text(link) if link else null()) + null() + null() + (text(self_field) if self_field else null()) \
        + integer(len(entries))
    for key_column, key, fields in entries:
        out += integer(len(fields) + 1) + text(key_column) + integer(4) + integer(key) + null()
        for name, value in fields:
            out += text(name) + integer(12) + value + null()
    return out


def post_deleted_block(table, key_column, keys):
    return integer(2) + text(table) + text(key_column) + integer(4) + integer(len(keys)) \
        + b"".join(integer(k) for k in keys)


POST_ARRAYS = {
    "main_and_details": post_record_block(0, "tdDoc", None, None, None, [("id", -1, [("name", text("Док"))])])
    + post_record_block(1, "tdDocRow", "tdDoc", "doc_id", None,
                        [("id", -2, [("doc_id", integer(-1)), ("qty", integer(3))]),
                         ("id", 7, [("qty", integer(4))])]),
    "tree": post_record_block(0, "tdFolder", None, None, "parent_id",
                              [("id", -2, [("parent_id", integer(-1))]), ("id", -1, [("name", text("a"))])]),
    "deleted": post_deleted_block("tdItem", "id", [1, 2, 3]),
    "bad_name": post_record_block(0, "tdItem; drop table x", None, None, None, [("id", 1, [])]),
    "count_overstated": integer(2) + text("tdItem") + text("id") + integer(4) + int64(1 << 40),
    "unknown_block": integer(9),
    "truncated": post_record_block(0, "tdItem", None, None, None, [("id", 5, [("name", text("x"))])])[:-4],
}

FILE_NAMES = {
    "plain": b"Attachments/report.pdf",
    "nested": b"Attachments/sub/a.txt",
    "dot_parts": b"./Attachments/./sub//a.txt",
    "climbs": b"Attachments/../../etc/passwd",
    "absolute_outside": b"/etc/passwd",
    "through_link": b"Attachments/out/secret",
    "link_root": b"etc/hostname",
    "cyrillic": "Attachments/Отчёт.pdf".encode("cp1251"),
    "backslashes": b"Attachments\\..\\x",
    "nul": b"Attachments/a\x00b",
    "empty_parts": b"///",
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
    write("serverframe", SERVER_FRAMES)
    write("handshake", HANDSHAKES)
    write("postarray", POST_ARRAYS)
    write("filename", FILE_NAMES)
