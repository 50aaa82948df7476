# A small ZIP writer for the tests that need archives no well-behaved tool writes: every field of
# the headers is under the test's control (names and flags, sizes, CRC, offsets, extra fields,
# ZIP64 records). Python standard library only.
import struct, zlib, time


def dostime(t=None):
    t = time.localtime(t or 1700000000)
    return ((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec // 2)), (((t.tm_year - 1980) << 9) | (t.tm_mon << 5) | t.tm_mday)


def _bytes(v):
    return v if v is None or isinstance(v, bytes) else v.encode()


class Entry:
    """One entry. `data` is what it holds; `comp` (compressed bytes), `crc` and `usize` (declared
    uncompressed size) default to what `data` gives. `cname` is a different name for the central
    record, `offset` makes the central record point at another entry's local header (the local
    header is then not written), `lextra`/`cextra` are raw extra fields of the local header and
    the central record."""

    def __init__(self, name, data=b'', mode=None, method=8, flags=0, sysid=3, comp=None, crc=None, usize=None,
                 extattr=None, cname=None, offset=None, level=9, comment=b'', lextra=b'', cextra=b''):
        self.name = _bytes(name)
        self.cname = _bytes(cname)
        self.data = data
        self.method = method
        self.flags = flags
        if comp is None:
            if method == 8:
                c = zlib.compressobj(level, zlib.DEFLATED, -15)
                comp = c.compress(data) + c.flush()
            else:
                comp = data
        self.comp = comp
        self.crc = zlib.crc32(data) if crc is None else crc
        self.usize = len(data) if usize is None else usize
        if extattr is None:
            if mode is None:
                mode = 0o100644
            extattr = (mode << 16)
        self.extattr = extattr
        self.sysid = sysid
        self.offset = offset
        self.comment = _bytes(comment)
        self.lextra = lextra
        self.cextra = cextra

    def local(self, tm, dt):
        """The local header and data, as they go into the file."""
        return struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, self.flags, self.method, tm, dt, self.crc, len(self.comp),
                           self.usize, len(self.name), len(self.lextra)) + self.name + self.lextra + self.comp


def build(entries, comment=b'', zip64=False):
    """The archive. With `zip64`, every central record keeps its sizes and offset in a ZIP64 field
    and a ZIP64 end record is written, as writers do for large archives."""
    out = bytearray()
    cd = bytearray()
    tm, dt = dostime()
    for e in entries:
        if e.offset is None:
            e.offset = len(out)
            out += e.local(tm, dt)
    for e in entries:
        n = e.cname if e.cname is not None else e.name
        if zip64:
            x = struct.pack('<HHQQQ', 1, 24, e.usize, len(e.comp), e.offset) + e.cextra
            sizes = (0xffffffff, 0xffffffff, 0xffffffff)
        else:
            x = e.cextra
            sizes = (len(e.comp), e.usize, e.offset)
        cd += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, (e.sysid << 8) | 45, 45, e.flags, e.method, tm, dt, e.crc,
                          sizes[0], sizes[1], len(n), len(x), len(e.comment), 0, 0, e.extattr, sizes[2]) + n + x + e.comment
    cdoff = len(out)
    out += cd
    if zip64:
        end64 = len(out)
        out += struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, len(entries), len(entries), len(cd), cdoff)
        out += struct.pack('<IIQI', 0x07064b50, 0, end64, 1)
        out += struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 0xffff, 0xffff, 0xffffffff, 0xffffffff, len(comment))
    else:
        out += struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(entries), len(entries), len(cd), cdoff, len(comment))
    return bytes(out + comment)


def write(path, entries, **kw):
    with open(path, 'wb') as f:
        f.write(build(entries, **kw))
