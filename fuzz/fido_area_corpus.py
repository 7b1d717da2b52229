#!/usr/bin/env python3
"""Writes the seed inputs of the fido_area fuzz target to fuzz/corpus/fido_area/.

Each input is a sequence of files: a name index byte (see kNames in
fido_area_fuzz.cpp), a little-endian 32-bit length and the file's bytes.
Messages are built from the FTS-0001 stored-message layout: sender (36),
recipient (36), subject (72), date-time (20), ten words, text from offset 190.
"""
import os
import struct

NAMES = ["1.msg", "2.MSG", "3.msg", "$1F.MSG", "0002.msg", "7.msg", "NOTES.MSG", "LastRead",
         "3fa9c01b", "65535.msg", "-2.msg", "70000.msg"]


def field(text, width):
    raw = text.encode("latin-1")[:width]
    return raw + b"\0" * (width - len(raw))


def message(sender="Ann Caller", to="Fax Desk", subject="555-0101/Hello", date="01 Jan 86  02:34:56",
            text=b"Hello\r\0", words=(0, 1, 2, 0, 100, 200, 0, 0, 0, 0, 0, 0, 0)):
    header = field(sender, 36) + field(to, 36) + field(subject, 72) + field(date, 20)
    header += struct.pack("<13H", *words)
    assert len(header) == 190
    return header + text


def area(*files):
    out = b""
    for name, data in files:
        out += bytes([NAMES.index(name)]) + struct.pack("<I", len(data)) + data
    return out


def main():
    sound = message(text=b"\x01INTL 2:250/1 1:105/6\rDear operator,\r\nplease fax\x8d this.\r\0")
    crashmail = message(text=b"\x01FMPT 7\r\x01INTL 2:250/1 3:105/6\r\x01PID: x\rHi\r\0")
    long_text = message(text=(b"x" * 300 + b"\r" + b"word " * 2500 + b"\r") + b"\0")
    seeds = {
        "empty": b"",
        "sound": area(("1.msg", sound), ("2.MSG", crashmail), ("7.msg", message()),
                      ("LastRead", b"\x01\x00\x02\x00")),
        "aliases": area(("$1F.MSG", sound), ("0002.msg", sound), ("2.MSG", crashmail)),
        "numbers": area(("65535.msg", sound), ("-2.msg", sound), ("70000.msg", sound)),
        "long_text": area(("3.msg", long_text)),
        "cut_header": area(("1.msg", sound), ("2.MSG", sound[:120]), ("3.msg", sound)),
        "open_fields": area(("1.msg", b"F" * 190 + b"text\r"), ("3.msg", sound[:-1])),
        "bad_date": area(("1.msg", message(date="yesterday")), ("2.MSG", message(date="06-09-1989 19:30"))),
        "leftovers": area(("3fa9c01b", bytes(190)), ("NOTES.MSG", sound), ("1.msg", b"")),
        "replaced": area(("1.msg", sound[:50]), ("1.msg", sound)),
    }
    out_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "fido_area")
    os.makedirs(out_dir, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
