#!/usr/bin/env python3
"""Writes EVA-DTS reports in the layouts machines write into the seed corpora
of the EVA-DTS sheet and the service-document import: sales counts in the
price lists, in the product blocks only, or split between them; reports
closed by a true G85, a wrong one, SE and DXE alone or nothing; a copy cut
inside a line.

Run from anywhere: python3 fuzz/make_eva_layout_seeds.py. Rerunning rewrites
the same files (named by their SHA-1).
"""
import hashlib
import os

HERE = os.path.dirname(os.path.abspath(__file__))

HEAD = ["DXS*ZXK0000001*VA*V0/6*1", "ST*001*0001", "ID1*90517939*Alfa 9**", "ID4*2*643",
        "ID5*20240402*101500", "CB1*CB-77*MDB*112", "CA2*1800*12*900*6",
        "CA3*229605*0*0*0*229605*0*0*0*0*0", "EA1*EJJ*240402*1010*5**1", "EA2*EGS*3*17*0"]
PRODUCTS = ["PA1*11*5000*Вода", "PA2*120*600000*4*20000", "PA7*11*CA*0*5000*120*600000",
            "PA1*12*6000*Сок", "PA2*65*390000*2*12000", "PA3*1*0", "PA4*2*0"]


def crc(data):
    c = 0
    for b in data:
        c ^= b
        for _ in range(8):
            c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
    return c


def closed(lines, g85=None):
    checked = b"".join(l.encode("cp1251") + b"\r\n" for l in lines[1:])
    value = "%04X" % crc(checked) if g85 is None else g85
    return lines + ["G85*" + value, "SE*%d*0001" % len(lines), "DXE*1*1"]


def text(lines, end="\r\n"):
    return (end.join(lines) + end).encode("cp1251")


def reports():
    with_counts = HEAD + ["LA1*1*11*5000*4*120", "LA1*1*12*6000*2*65"] + PRODUCTS
    no_counts = HEAD + ["LA1*1*11*5000", "LA1*1*12*6000"] + PRODUCTS
    products_only = HEAD + PRODUCTS
    whole = text(closed(products_only))
    yield text(closed(with_counts))
    yield text(closed(no_counts))
    yield text(closed(no_counts), "\n")
    yield text(closed(no_counts), "\r")
    yield whole
    yield text(closed(products_only, "FFFF"))
    yield text(products_only)  # no trailer at all
    yield text(products_only + ["SE*99*0001", "DXE*1*1"])
    yield whole[: whole.index(b"CA3*2296") + len(b"CA3*2296")]  # cut inside CA3


def write(target, blobs):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for b in blobs:
        with open(os.path.join(folder, hashlib.sha1(b).hexdigest()), "wb") as f:
            f.write(b)


if __name__ == "__main__":
    rs = list(reports())
    # The first byte picks the model (sheet) or the reader and settings (import).
    write("dtsreport", [bytes([pick]) + r for r in rs for pick in (0, 1)])
    write("serviceimport", [bytes([pick]) + r for r in rs for pick in (0x00, 0x10 | 0x40)])
