#pragma once

// The one set of formats and compressions the program reads through libarchive, for recognising a
// file and for reading it alike.

struct archive;

namespace tarnwick {

// Enables on a new reader: tar, cpio, 7z, ISO 9660, CAB, LHA, ar, XAR and one compressed stream
// ("raw"), under gzip, bzip2, xz, lzma, lzip, zstd, lz4 or compress. Nothing else: no other format
// is taken for one of these, and no filter that would start an outside program is enabled on purpose.
void configureLibarchiveReader(archive* a);

} // namespace tarnwick
