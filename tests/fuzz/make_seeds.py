#!/usr/bin/env python3
"""Writes the starting corpus of the non-RAR fuzzers: small ZIP archives made with Python's zipfile
(plain, folders, links, hostile names, ZIP64 records, data descriptors, other methods), a mount table,
a registry hive and a settings file.

Usage: make_seeds.py <corpus root>   (makes <root>/zip, <root>/mountinfo, <root>/registry, <root>/settings)
"""
import io
import json
import os
import stat
import struct
import sys
import zipfile


def zip_bytes(build, **kw):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", **kw) as z:
        build(z)
    return buf.getvalue()


def info(name, mode=None, method=zipfile.ZIP_DEFLATED):
    i = zipfile.ZipInfo(name, date_time=(2020, 5, 17, 12, 30, 0))
    i.compress_type = method
    if mode is not None:
        i.create_system = 3
        i.external_attr = mode << 16
    return i


def plain(z):
    z.writestr(info("hello.txt"), b"hello, world\n" * 20)
    z.writestr(info("stored.bin", method=zipfile.ZIP_STORED), bytes(range(256)))
    z.writestr(info("sub/", stat.S_IFDIR | 0o755), b"")
    z.writestr(info("sub/inner.txt", stat.S_IFREG | 0o644), b"inner")
    z.comment = b"an archive comment"


def links(z):
    z.writestr(info("dir/", stat.S_IFDIR | 0o700), b"")
    z.writestr(info("dir/target.txt", stat.S_IFREG | 0o600), b"target")
    z.writestr(info("dir/good", stat.S_IFLNK | 0o777, zipfile.ZIP_STORED), b"target.txt")
    z.writestr(info("dir/bad", stat.S_IFLNK | 0o777, zipfile.ZIP_STORED), b"../../escape")
    z.writestr(info("dir/bad/through.txt", stat.S_IFREG | 0o644), b"through a link")


def hostile(z):
    z.writestr(info("../up.txt"), b"up")
    z.writestr(info("/abs.txt"), b"abs")
    z.writestr(info("a\\..\\..\\win.txt"), b"backslashes")
    z.writestr(info("C:/drive.txt"), b"drive")
    z.writestr(info("ro/", stat.S_IFDIR | 0o000), b"")
    z.writestr(info("ro/x.txt"), b"in a closed folder")


def others(z):
    z.writestr(info("bz.txt", method=zipfile.ZIP_BZIP2), b"bzip2 " * 30)
    z.writestr(info("xz.txt", method=zipfile.ZIP_LZMA), b"lzma " * 30)
    z.writestr(info("\u00e9t\u00e9/\u65e5\u672c.txt"), b"utf-8 names")


def ntfs_times(z):
    # NTFS extra field (0x000A) with times far past what a signed 64-bit count of 100 ns holds.
    i = info("far-future.txt")
    i.extra = struct.pack("<HHIHH", 0x000A, 32, 0, 1, 24) + b"\xff" * 24
    z.writestr(i, b"times from the far future")


def utf8_control(z):
    # Flagged UTF-8, with a control byte that libzip refuses under the flag (the whole archive with it).
    i = info("a\x03b.txt")
    i.flag_bits |= 0x800
    z.writestr(i, b"control byte in the name")
    z.writestr(info("good.txt"), b"good")


def aes_fields_disagree():
    # An AES entry whose local and central AES fields name different methods (12 and 8).
    def aes(method):
        return struct.pack("<HHH2sBH", 0x9901, 7, 2, b"AE", 3, method)
    name, data = b"secret.txt", bytes(range(40))
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 51, 1, 99, 0, 0x5021, 0, len(data), len(data),
                        len(name), 11) + name + aes(12) + data
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x033F, 51, 1, 99, 0, 0x5021, 0, len(data),
                          len(data), len(name), 11, 0, 0, 0, 0o100644 << 16, 0) + name + aes(8)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local), 0)
    return local + central + end


def huge_size_claims(compressed):
    # Local headers alone whose ZIP64 fields claim sizes beyond 2^63 (their sum once overflowed), and
    # with a compressed size near 2^64, whose end wrapped round to before the entry (the scan looped).
    out = b"\0" * 400
    for n in (b"big0/", b"big1/"):
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 0, 0, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, len(n), 20)
        out += n + struct.pack("<HHQQ", 1, 16, 0x8B8B8B8B8B8B8B8B, compressed) + b"data"
    return out


def zip64(z):
    with z.open(info("big.txt"), "w", force_zip64=True) as f:
        f.write(b"zip64 records " * 10)


class Unseekable(io.RawIOBase):
    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def descriptor():
    out = Unseekable()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(info("streamed.txt"), b"sizes after the data " * 10)
        z.writestr(info("streamed2.bin", method=zipfile.ZIP_STORED), b"stored and streamed")
    return bytes(out.data)


def main():
    root = sys.argv[1]
    for sub in ("zip", "mountinfo", "registry", "settings"):
        os.makedirs(os.path.join(root, sub), exist_ok=True)

    def put(sub, name, data):
        with open(os.path.join(root, sub, name), "wb") as f:
            f.write(data)

    put("zip", "plain.zip", zip_bytes(plain))
    put("zip", "links.zip", zip_bytes(links))
    put("zip", "hostile.zip", zip_bytes(hostile))
    put("zip", "others.zip", zip_bytes(others))
    put("zip", "zip64.zip", zip_bytes(zip64))
    put("zip", "ntfs-times.zip", zip_bytes(ntfs_times))
    put("zip", "descriptor.zip", descriptor())
    sfx = b"MZ" + b"\0" * 200 + zip_bytes(plain)  # foreign bytes before the archive
    put("zip", "prefixed.zip", sfx)
    damaged = bytearray(zip_bytes(plain))
    damaged[40] ^= 0xFF
    put("zip", "damaged.zip", bytes(damaged[: len(damaged) - 30]))
    put("zip", "empty.zip", zip_bytes(lambda z: None))
    put("zip", "utf8-control-name.zip", zip_bytes(utf8_control))
    put("zip", "aes-fields-disagree.zip", aes_fields_disagree())
    put("zip", "huge-size-claims.zip", huge_size_claims(4))
    put("zip", "wrapping-size-claims.zip", huge_size_claims(0xFFFFFFFFFFFFFF00))

    put("mountinfo", "mountinfo.txt", b"""\
22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw
23 22 0:21 / /proc rw,nosuid - proc proc rw
30 22 8:17 / /media/usb\\040stick rw,nosuid shared:5 - vfat /dev/sdb1 rw,uid=1000
31 22 0:45 / /mnt/share rw,relatime - nfs4 server:/export rw,vers=4.2
32 22 11:0 / /mnt/cd ro - iso9660 /dev/sr0 ro
33 22 8:3 / /home rw - ext4 /dev/sda3 rw
34 33 8:4 / /home rw - xfs /dev/sda4 rw
35 22 0:50 / /run/media/u/disk rw - fuse.sshfs u@host:/ rw
""")
    put("registry", "registry.json", json.dumps({
        "format": 1,
        "keys": [
            {"root": "HKEY_CLASSES_ROOT", "path": ".zip",
             "values": [{"name": "", "value": "ZIP Archive"}]},
            {"root": "HKEY_CLASSES_ROOT", "path": "ZIP Archive\\shell\\open\\command",
             "values": [{"name": "", "value": "tarnwick \"%1\""}]},
            {"root": "HKEY_CURRENT_USER", "path": "Software\\Tarnwick",
             "values": [{"name": "Size", "value": "12"}, {"name": "size", "value": "13"}]},
        ]}, indent=2).encode())
    put("settings", "zipcfg.dat", b"1\r\n1\r\n0\r\n1\r\n0\r\n1\r\n0\r\n4\r\n1\r\n0\r\n1\r\n0\r\nC:\\Temp\r\n")
    put("settings", "short.dat", b"1\n0\n-7\n")


if __name__ == "__main__":
    main()
