#!/usr/bin/env python3
"""Writes the seed inputs of the hudson_area fuzz target into
fuzz/corpus/hudson_area/: a few sound Hudson bases and a few damaged ones,
each as the five files MSGINFO.BBS, MSGHDR.BBS, MSGIDX.BBS, MSGTOIDX.BBS and
MSGTXT.BBS, every file a 32-bit little-endian length followed by its bytes."""
import os
import struct
import sys


def text_field(text, width):
    data = text.encode("latin-1")[: width - 1]
    return bytes([len(data)]) + data + bytes(width - 1 - len(data))


class Base:
    def __init__(self):
        self.info = bytearray(struct.pack("<HHH", 1, 0, 0) + bytes(400))
        self.hdr = bytearray()
        self.idx = bytearray()
        self.to = bytearray()
        self.txt = bytearray()

    def add(self, number, board=1, text="Hello\r", flags=0, index_number=None, to_entry=None):
        first = len(self.txt) // 256
        chunks = [text[i : i + 255] for i in range(0, len(text), 255)] or [""]
        for chunk in chunks:
            data = chunk.encode("latin-1")
            self.txt += bytes([len(data)]) + data + bytes(255 - len(data))
        header = struct.pack("<HHHHHH", number, 0, 0, 0, first, len(chunks))
        header += bytes(8) + bytes(2) + struct.pack("<H", 0) + bytes([flags, 0, board])
        header += text_field("12:34", 6) + text_field("03-05-94", 9)
        header += text_field("Fax Person", 36) + text_field("Some Caller", 36)
        header += text_field("5551234/Hello %d" % number, 73)
        assert len(header) == 187
        self.hdr += header
        deleted = flags & 1
        self.idx += struct.pack("<HB", index_number if index_number is not None else (0xFFFF if deleted else number), board)
        self.to += text_field(to_entry or ("* Deleted *" if deleted else "Fax Person"), 36)
        high, total = struct.unpack_from("<HH", self.info, 2)
        struct.pack_into("<HH", self.info, 2, max(high, number), total + (0 if deleted else 1))
        if not deleted and 1 <= board <= 200:
            count = struct.unpack_from("<H", self.info, 4 + 2 * board)[0]
            struct.pack_into("<H", self.info, 4 + 2 * board, count + 1)
        return self

    def image(self):
        out = bytearray()
        for data in (self.info, self.hdr, self.idx, self.to, self.txt):
            out += struct.pack("<I", len(data)) + data
        return bytes(out)


def sound_three():
    return Base().add(1).add(2, board=2).add(3, flags=1).add(4, text="x" * 700 + "\r")


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "hudson_area")
    os.makedirs(out, exist_ok=True)
    seeds = {}
    seeds["sound-empty"] = Base()
    seeds["sound-three-boards"] = sound_three()
    seeds["sound-long-text"] = Base().add(1, text=("word " * 1000)[:5100] + "\r").add(2)
    half = sound_three()
    half.hdr[187 * 3 + 24] |= 1  # deletion cut short after the header write
    seeds["damaged-half-deleted"] = half
    torn = sound_three()
    torn.hdr += torn.hdr[:187]
    struct.pack_into("<H", torn.hdr, 187 * 4, 5)
    seeds["damaged-torn-append"] = torn
    beyond = sound_three()
    struct.pack_into("<H", beyond.hdr, 187 + 10, 60)
    seeds["damaged-text-beyond"] = beyond
    board = sound_three()
    board.hdr[26] = 0
    board.idx[2] = 0
    seeds["damaged-board-zero"] = board
    seeds["damaged-duplicate-numbers"] = Base().add(5).add(5).add(3).add(7)
    counters = sound_three()
    struct.pack_into("<HH", counters.info, 2, 1, 40)
    seeds["damaged-counters"] = counters
    short = sound_three()
    del short.idx[-3:]
    seeds["damaged-index-short"] = short
    for name, base in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(base.image())
    return 0


if __name__ == "__main__":
    sys.exit(main())
