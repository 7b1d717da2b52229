#!/usr/bin/env python3
"""Writes the seed inputs of the squish_area fuzz target to
fuzz/corpus/squish_area/: sound Squish areas and a few damaged ones, built
from the record layouts. Each input is the data file, then the index file,
each behind a little-endian 32-bit length."""
import os
import struct

SIGNATURE = 0xAFAE4453
HEADER, FRAME, MESSAGE = 256, 28, 238


class Area:
    def __init__(self):
        self.data = bytearray(HEADER)
        self.index = bytearray()
        struct.pack_into("<H", self.data, 0, HEADER)
        self.set(20, 1)
        self.set(120, HEADER)
        struct.pack_into("<H", self.data, 130, FRAME)

    def get(self, at):
        return struct.unpack_from("<I", self.data, at)[0]

    def set(self, at, value):
        struct.pack_into("<I", self.data, at, value & 0xFFFFFFFF)

    def frame(self, length, used, kind, prev):
        at = len(self.data)
        head = struct.pack("<IIIIIIHH", SIGNATURE, 0, prev, length, used, 0, kind, 0)
        self.data += head + bytes(length)
        self.set(120, len(self.data))
        return at

    def add(self, text, to=b"Aunt May", subject=b"555-1212 / Hi"):
        body = len(text)
        at = self.frame(MESSAGE + body, MESSAGE + body, 0, self.get(108))
        h = at + FRAME
        self.data[h + 4:h + 4 + 10] = b"Joe Caller"
        self.data[h + 40:h + 40 + len(to)] = to
        self.data[h + 76:h + 76 + len(subject)] = subject
        self.data[h + MESSAGE:h + MESSAGE + body] = text
        if self.get(108):
            self.set(self.get(108) + 4, at)
        else:
            self.set(104, at)
        self.set(108, at)
        count = self.get(4) + 1
        self.set(4, count)
        self.set(8, count)
        uid = self.get(20)
        self.set(20, uid + 1)
        self.index += struct.pack("<III", at, uid, 0)
        return at

    def add_free(self, length):
        at = self.frame(length, 0, 1, self.get(116))
        if self.get(116):
            self.set(self.get(116) + 4, at)
        else:
            self.set(112, at)
        self.set(116, at)
        return at

    def input(self):
        return (struct.pack("<I", len(self.data)) + bytes(self.data) +
                struct.pack("<I", len(self.index)) + bytes(self.index))


def areas():
    yield "empty", Area()
    one = Area()
    one.add(b"Hi\rHello there\r\0")
    yield "one", one
    three = Area()
    for text in (b"one\r", b"\x01MSGID: 1:2/3 4\rtwo\r", b"three " * 40 + b"\r"):
        three.add(text)
    three.add_free(300)
    yield "three_and_free", three

    bad = Area()
    m = [bad.add(b"first\r"), bad.add(b"second\r"), bad.add(b"third\r")]
    bad.add_free(64)
    struct.pack_into("<I", bad.data, m[1], 0x12345678)
    yield "bad_signature", bad

    dup = Area()
    m = [dup.add(b"a\r"), dup.add(b"b\r"), dup.add(b"c\r")]
    struct.pack_into("<II", dup.index, 12, 900000, 3)
    yield "same_id_past_end", dup

    cut = Area()
    for text in (b"a\r", b"b\r", b"c\r"):
        cut.add(text)
    cut.index[12:24] = cut.index[24:36]
    yield "deletion_cut_short", cut

    loop = Area()
    loop.add(b"a\r")
    f1 = loop.add_free(50)
    loop.add_free(400)
    struct.pack_into("<I", loop.data, loop.get(116) + 4, f1)
    yield "free_list_loop", loop

    long_text = Area()
    long_text.add(b"x" * 3000 + b"\r")
    struct.pack_into("<I", long_text.data, long_text.get(104) + 16, 0x7FFFFFFF)
    yield "length_past_file", long_text


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "squish_area")
    os.makedirs(out, exist_ok=True)
    for name, area in areas():
        with open(os.path.join(out, "seed_" + name), "wb") as f:
            f.write(area.input())


if __name__ == "__main__":
    main()
