#!/usr/bin/env python3
"""Writes the seed inputs of the ezycom_area fuzz target into
fuzz/corpus/ezycom_area/: sound areas and damaged ones. Each input is the
area's files (header, text, name index, export map, count table), each as a
little-endian 32-bit length and its bytes; files left off the end are
missing."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "ezycom_area")


def text_field(text, width):
    data = text.encode("latin-1")[: width - 1]
    return bytes([len(data)]) + data + bytes(width - 1 - len(data))


def header(offset, length, to="Aunt May", frm="Joe Caller", subject="555-1212 / Hi", msg_attr=0):
    """One 186-byte header record."""
    h = struct.pack("<HHii", 0, 0, offset, length)
    h += struct.pack("<HHHH", 1, 100, 7, 0) + struct.pack("<HHHH", 1, 100, 8, 0)
    h += struct.pack("<HBBB", 0, msg_attr, 0, 0)
    stamp = (12 << 11 | 34 << 5) | ((2026 - 1980) << 9 | 12 << 5 | 20) << 16
    h += struct.pack("<II", stamp, stamp)
    h += text_field(to, 36) + text_field(frm, 36) + text_field(subject, 73)
    assert len(h) == 186
    return h


def area(texts, attrs=None, overrides=None):
    """Header and text files of messages with the given texts."""
    headers, body = b"", b""
    for i, t in enumerate(texts):
        offset, length = len(body), len(t)
        if overrides and i in overrides:
            offset, length = overrides[i]
        headers += header(offset, length, msg_attr=(attrs or {}).get(i, 0))
        body += t
    return headers, body


def counts(n):
    table = bytearray(2048)
    struct.pack_into("<H", table, 22, n)
    return bytes(table)


def export_map(marked):
    table = bytearray(1024)
    table[11] = 1 if marked else 0
    return bytes(table)


def pack(*files):
    return b"".join(struct.pack("<I", len(f)) + f for f in files)


def main():
    os.makedirs(OUT, exist_ok=True)
    three = [b"first line\rDear May,\rHello\r\0", b"x\r\0", b"\x01MSGID: 1:1/1 1\rline\r\0"]
    h, t = area(three, attrs={1: 0x20})
    long_text = b"".join(b"line %04d of a long letter\r" % i for i in range(800)) + b"\0"
    lh, lt = area([long_text, b"short\r\0"])
    bad_offset = area(three, overrides={1: (5000, 3)})
    bad_length = area(three, overrides={1: (0, -5)})
    past_end = area(three, overrides={2: (20, 0x7FFFFFFF)})
    deleted = area(three, attrs={0: 0x01, 2: 0x21})
    inputs = {
        "sound_three": pack(h, t, bytes(24), export_map(True), counts(3)),
        "sound_long_text": pack(lh, lt, bytes(16), export_map(False), counts(2)),
        "sound_empty": pack(b"", b"", b"", export_map(False), counts(0)),
        "sound_deleted": pack(deleted[0], deleted[1], bytes(24), export_map(True), counts(3)),
        "damaged_offset": pack(*bad_offset, bytes(24), export_map(True), counts(3)),
        "damaged_length": pack(*bad_length, bytes(24), export_map(True), counts(3)),
        "damaged_past_end": pack(*past_end, bytes(24), export_map(True), counts(3)),
        "damaged_part_record": pack(h + header(0, 3)[:100], t, bytes(20), export_map(True), counts(9)),
        "damaged_short_tables": pack(h, t, bytes(5), export_map(True)[:10], counts(3)[:20]),
        "damaged_missing_tables": pack(h, t),
        "damaged_no_text_file": pack(h),
        "damaged_text_cut": pack(h, t[:9], bytes(24), export_map(False), counts(3)),
    }
    for name, data in inputs.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
