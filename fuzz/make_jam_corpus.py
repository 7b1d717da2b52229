#!/usr/bin/env python3
"""Writes the seed inputs of the jam_area fuzz target to fuzz/corpus/jam_area/:
a few sound JAM areas and a few damaged ones, built from the record layouts.
Each input is, for the header, text and index file in turn, a little-endian
32-bit length and the file's bytes."""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "jam_area")


def name_crc(text):
    # JAM name checksum: CRC-32 of the lower-cased text without the final inversion.
    return (~zlib.crc32(text.lower().encode("latin-1"))) & 0xFFFFFFFF if text else 0xFFFFFFFF


def subfield(ident, data):
    data = data.encode("latin-1")
    return struct.pack("<HHI", ident, 0, len(data)) + data


class Area:
    def __init__(self, base=1):
        self.base = base
        self.headers = b""
        self.text = b""
        self.index = b""
        self.active = 0

    def add(self, to="Fax Person", frm="Some Caller", subject="5551234/Hello", text="Hello\r",
            extra=(), attributes=0x00800001, deleted_in_index=False):
        subs = b"".join(subfield(i, d) for i, d in extra)
        subs += subfield(2, frm) + subfield(3, to) + subfield(6, subject)
        number = self.base + len(self.index) // 8
        header = struct.pack("<4sHHIIIIIIIIIIIIIIIIHH", b"JAM\0", 1, 0, len(subs), 0, 0xFFFFFFFF, 0xFFFFFFFF,
                             0, 0, 0, 1797660310, 0, 1797660370, number, attributes, 0,
                             len(self.text), len(text), 0xFFFFFFFF, 0, 0)
        offset = 1024 + len(self.headers)
        self.headers += header + subs
        self.text += text.encode("latin-1")
        self.index += struct.pack("<II", 0xFFFFFFFF if deleted_in_index else name_crc(to), offset)
        if not deleted_in_index and not attributes & 0x80000000:
            self.active += 1
        return offset

    def info(self, signature=b"JAM\0"):
        return (struct.pack("<4sIIIII", signature, 1700000000, 3, self.active, 0xFFFFFFFF, self.base)
                + bytes(1000))

    def files(self, signature=b"JAM\0"):
        return [self.info(signature) + self.headers, self.text, self.index]


def encode(files):
    return b"".join(struct.pack("<I", len(f)) + f for f in files)


def three(base=1):
    area = Area(base)
    area.add(extra=[(7, "Editor 1.0"), (2000, "CHRS: IBMPC 2"), (2000, "TZUTC: 0100")])
    area.add(to="Other Person", text="Line one\rLine two\r")
    area.add(extra=[(2001, " ".join("200/%d" % n for n in range(1, 40))), (2002, "200/1")])
    return area


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {}
    seeds["sound-empty"] = Area().files()
    seeds["sound-three"] = three().files()
    long_area = Area(100)
    long_area.add(text="x" * 6000 + "\r")
    long_area.add(deleted_in_index=True)
    long_area.add(attributes=0x80000000)
    long_area.add()
    seeds["sound-long-and-deleted"] = long_area.files()

    bad = three()
    files = bad.files()
    second = struct.unpack_from("<I", bad.index, 12)[0]
    files[0] = files[0][:second] + b"XAM\0" + files[0][second + 4:]
    seeds["damaged-signature"] = files

    twice = three()
    twice.index = twice.index[:12] + twice.index[4:8] + twice.index[16:]
    seeds["damaged-same-header-twice"] = twice.files()

    past = three()
    past.index = past.index[:12] + struct.pack("<I", 0x7FFFFF00) + past.index[16:]
    seeds["damaged-offset-past-file"] = past.files()

    sublen = three()
    files = sublen.files()
    at = struct.unpack_from("<I", sublen.index, 12)[0] + 8
    files[0] = files[0][:at] + struct.pack("<I", 0xFFFFFFF0) + files[0][at + 4:]
    seeds["damaged-subfield-length"] = files

    text = three()
    files = text.files()
    at = struct.unpack_from("<I", text.index, 12)[0] + 60
    files[0] = files[0][:at] + struct.pack("<II", 50000, 70000) + files[0][at + 8:]
    seeds["damaged-text-range"] = files

    torn = three()
    files = torn.files()
    files[2] = files[2] + b"\x01\x02\x03"
    seeds["damaged-torn-index"] = files

    seeds["damaged-info-signature"] = three().files(signature=b"MAJ\0")
    seeds["damaged-huge-base"] = three(base=0xFFFFFFF0).files()
    seeds["damaged-short-info"] = [b"JAM\0" + bytes(10), b"", b"\0" * 16]

    for name, files in seeds.items():
        with open(os.path.join(OUT, name), "wb") as out:
            out.write(encode(files))


if __name__ == "__main__":
    main()
