#!/usr/bin/env python3
"""Helper of the repair tests, built on Python's own zipfile module (an independent reader and writer).

  zipcheck.py make DIR             writes the content files and the test archives into DIR
  zipcheck.py many ZIP             writes an archive of 70000 entries
  zipcheck.py layout ZIP           prints where each entry's header and data lie, and the directory
  zipcheck.py check COPY ORIGINAL [--password P] [--attrs] [--crc-only]
                                   tests COPY (testzip), compares every entry with ORIGINAL, prints the names
"""
import json
import os
import random
import struct
import sys
import zipfile

DATE = (2021, 6, 15, 10, 30, 42)


def contents():
    rnd = random.Random(7)
    big = bytearray()
    for i in range(3000):
        big += b"block %05d of the large entry " % i
        big += bytes(rnd.getrandbits(8) for _ in range(64))
    return [
        ("stored.txt", zipfile.ZIP_STORED, b"stored entry\n" * 50, False),
        ("big.bin", zipfile.ZIP_DEFLATED, bytes(big), False),
        ("docs/deflated.txt", zipfile.ZIP_DEFLATED,
         b"".join(b"line %d of the deflated entry\n" % i for i in range(2000)), False),
        ("zip64.txt", zipfile.ZIP_DEFLATED, b"zip64 " * 5000, True),
        ("dir/", zipfile.ZIP_STORED, b"", False),
    ]


class Unseekable:
    """A stream without seek or tell, so zipfile writes data descriptors."""

    def __init__(self, f):
        self.f = f

    def write(self, b):
        return self.f.write(b)

    def flush(self):
        self.f.flush()


def write_archive(fileobj):
    with zipfile.ZipFile(fileobj, "w") as z:
        for mode, (name, method, data, force64) in enumerate(contents()):
            info = zipfile.ZipInfo(name, DATE)
            info.compress_type = method
            if name.endswith("/"):
                info.external_attr = (0o40755 << 16) | 0x10
                z.writestr(info, b"")
                continue
            info.external_attr = (0o100600 + mode * 0o10) << 16
            with z.open(info, "w", force_zip64=force64) as f:
                f.write(data)


def make(folder):
    for name, _, data, _ in contents():
        if not name.endswith("/"):
            path = os.path.join(folder, "files", name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
    with open(os.path.join(folder, "plain.zip"), "wb") as f:
        write_archive(f)
    with open(os.path.join(folder, "streamed.zip"), "wb") as f:
        write_archive(Unseekable(f))
    # One entry of several megabytes (progress inside an entry, abort inside its data), and an empty archive.
    with zipfile.ZipFile(os.path.join(folder, "large.zip"), "w") as z:
        z.writestr("first.txt", b"first\n" * 100)
        z.writestr("large.bin", random.Random(3).randbytes(3 * 1024 * 1024), zipfile.ZIP_STORED)
    zipfile.ZipFile(os.path.join(folder, "empty.zip"), "w").close()


def many(path):
    """More entries than the end record can count: the archive needs its ZIP64 end record."""
    with zipfile.ZipFile(path, "w") as z:
        for i in range(70000):
            z.writestr(zipfile.ZipInfo("m/%05d" % i, DATE), b"%d" % i)


def layout(path):
    with open(path, "rb") as f:
        raw = f.read()
    out = {"entries": []}
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            h = info.header_offset
            n, m = struct.unpack("<HH", raw[h + 26:h + 30])
            out["entries"].append({"name": info.filename, "header": h, "data": h + 30 + n + m,
                                   "csize": info.compress_size, "encrypted": bool(info.flag_bits & 1)})
        out["cd"] = z.start_dir
    out["eocd"] = raw.rfind(b"PK\x05\x06")
    z64 = raw.rfind(b"PK\x06\x06")
    out["end"] = z64 if z64 >= 0 else out["eocd"]
    print(json.dumps(out))


def check(copy, original, password, attrs, crc_only):
    with zipfile.ZipFile(copy) as z, zipfile.ZipFile(original) as o:
        if password:
            z.setpassword(password.encode())
            o.setpassword(password.encode())
        bad = z.testzip()
        if bad is not None:
            sys.exit("testzip: first bad entry %s" % bad)
        originals = {i.filename: i for i in o.infolist()}
        for info in z.infolist():
            orig = originals.get(info.filename)
            if orig is None:
                sys.exit("entry %s is not in the original" % info.filename)
            if crc_only:
                # testzip read the data against its CRC; the CRC and size must be the original's.
                if (info.CRC, info.file_size) != (orig.CRC, orig.file_size):
                    sys.exit("entry %s differs from the original" % info.filename)
            elif z.read(info) != o.read(orig):
                sys.exit("entry %s differs from the original" % info.filename)
            if info.date_time != orig.date_time:
                sys.exit("entry %s: time %s, original %s" % (info.filename, info.date_time, orig.date_time))
            if attrs and (info.external_attr != orig.external_attr or info.create_system != orig.create_system):
                sys.exit("entry %s: attributes %x/%d, original %x/%d" % (
                    info.filename, info.external_attr, info.create_system, orig.external_attr,
                    orig.create_system))
        print(json.dumps([i.filename for i in z.infolist()]))


def main():
    cmd = sys.argv[1]
    if cmd == "make":
        make(sys.argv[2])
    elif cmd == "many":
        many(sys.argv[2])
    elif cmd == "layout":
        layout(sys.argv[2])
    elif cmd == "check":
        args = sys.argv[4:]
        password = args[args.index("--password") + 1] if "--password" in args else None
        check(sys.argv[2], sys.argv[3], password, "--attrs" in args, "--crc-only" in args)


if __name__ == "__main__":
    main()
