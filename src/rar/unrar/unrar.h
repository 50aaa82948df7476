/*
 * libunrar.so: the seven entry points of the RAR maker's published decompression library, with the
 * same records, callbacks and result codes, so that a program can load either that library or this
 * one (built on libarchive) by its file name at run time.
 *
 * Calling convention: plain C. All integers are 32-bit unsigned unless marked otherwise.
 *
 * Record layouts (LP64, as the compiler lays out these plain structs; no reserved fields):
 *
 *   struct RAROpenArchiveData                 offset (x86-64)
 *     char*        ArcName                    0    in:  archive (first volume) name
 *     unsigned int OpenMode                   8    in:  RAR_OM_LIST (0) or RAR_OM_EXTRACT (1)
 *     unsigned int OpenResult                 12   out: 0, or a result code below
 *     char*        CmtBuf                     16   in:  archive comment buffer, may be NULL
 *     unsigned int CmtBufSize                 24   in:  its size in bytes
 *     unsigned int CmtSize                    28   out: bytes placed in CmtBuf, the ending zero included
 *     unsigned int CmtState                   32   out: 0 none, 1 read completely, or a result code
 *                                                        (ERAR_SMALL_BUF: cut to fit, ERAR_UNKNOWN_FORMAT:
 *                                                        a packed comment this library cannot read)
 *     sizeof 40
 *
 *   struct RARHeaderData
 *     char         ArcName[260]               0    volume holding the start of the entry
 *     char         FileName[260]              260  entry name, UTF-8, "/" as separator, zero-ended
 *                                                  (cut on a character boundary if longer)
 *     unsigned int Flags                      520  RHDF_* bits below (the same for RAR 4 and RAR 5); an
 *                                                  entry split over volumes is read once, with
 *                                                  RHDF_SPLITAFTER, and RARProcessFile handles all parts
 *     unsigned int PackSize                   524  packed size of the part in this volume (low 32 bits)
 *     unsigned int UnpSize                    528  unpacked size (low 32 bits)
 *     unsigned int HostOS                     532  0 MS-DOS, 1 OS/2, 2 Windows, 3 Unix (RAR 5 hosts map
 *                                                  to 2 and 3)
 *     unsigned int FileCRC                    536  CRC32 from the header of the entry's first part
 *     unsigned int FileTime                   540  modification time, MS-DOS format, local time
 *     unsigned int UnpVer                     544  RAR 4: version needed (e.g. 29); RAR 5: 50, or 70
 *                                                  for the newer method (not unpacked here:
 *                                                  ERAR_UNKNOWN_FORMAT)
 *     unsigned int Method                     548  0x30 stored .. 0x35 best
 *     unsigned int FileAttr                   552  attributes as stored (Windows bits or Unix mode)
 *     (4 bytes of padding)
 *     char*        CmtBuf                     560  in:  file comment buffer, may be NULL
 *     unsigned int CmtBufSize                 568  in:  its size
 *     unsigned int CmtSize                    572  out: always 0 (RAR 3 and later have no file comments)
 *     unsigned int CmtState                   576  out: always 0
 *     sizeof 584
 *
 * Callbacks: both answer 1 to go on; any other answer stops the running operation.
 *   Volume callback (char* arcName, int mode):
 *     RAR_VOL_ASK (0): the next volume, whose expected name is in arcName, does not exist. The callee
 *       may write another zero-ended name into arcName (a buffer of RAR_VOL_NAME_BUFFER bytes owned by
 *       the library) and answer 1 to have it tried; any other answer ends the operation with ERAR_EOPEN.
 *     RAR_VOL_NOTIFY (1): notice that the library moves on to the volume arcName; an answer other
 *       than 1 ends the operation with ERAR_UNKNOWN.
 *   Data callback (unsigned char* addr, int size): each block unpacked while testing or extracting,
 *     after it has been checked into the CRC and written; an answer other than 1 ends the operation:
 *     RARProcessFile returns ERAR_UNKNOWN, nothing of the entry stays on disk, and every further
 *     RARReadHeader / RARProcessFile on the handle returns ERAR_UNKNOWN.
 *   A missing volume that is not supplied, or a notice answered other than 1, likewise ends the
 *   operation (with ERAR_EOPEN or ERAR_UNKNOWN), whether met by RARProcessFile or RARReadHeader.
 *
 * RARProcessFile(handle, operation, destPath, destName):
 *   RAR_SKIP (0), RAR_TEST (1): unpack and check without writing, RAR_EXTRACT (2).
 *   destName, when given, is the full output name (used as it stands); otherwise the file goes to
 *   destPath (or the current folder when NULL or empty) plus the entry's name. Below destPath an entry
 *   may not leave the folder: a name with a ".." component or an absolute name, a symbolic link whose
 *   target leaves the folder, and a path through a symbolic link are refused with ERAR_ECREATE and
 *   nothing is written; the following entries go on. Each file is written under a temporary name and
 *   renamed once its size and CRC checked out, so a failed entry leaves no file behind (an existing
 *   file of the same name is replaced only then).
 *
 * RAROpenArchive: NULL with OpenResult ERAR_EOPEN (cannot be opened, not a regular file),
 *   ERAR_BAD_ARCHIVE (not a RAR archive), ERAR_NO_MEMORY. Only the first volume is read here.
 * RARReadHeader: 0; ERAR_END_ARCHIVE at the end; ERAR_BAD_DATA for a damaged or cut-off header;
 *   ERAR_MISSING_PASSWORD / ERAR_BAD_PASSWORD for an archive with encrypted headers; ERAR_EOPEN when
 *   a volume holding further entries is missing. A failure other than the end ends the operation.
 * RARProcessFile works in both open modes (list mode can test and extract too); called without a
 *   header read before it, it returns ERAR_UNKNOWN. Symbolic links written under a destName may
 *   only point at or below their own folder.
 *
 * Result codes for entries:
 *   ERAR_BAD_DATA    CRC mismatch, or fewer/more bytes than the header gives (damaged, truncated)
 *   ERAR_EOPEN       a volume is missing and was not supplied
 *   ERAR_ECREATE     output could not be created, or the entry was refused as unsafe (also a hard
 *                    link or file copy whose source is not there below the destination)
 *   ERAR_EWRITE      writing the output failed (disk full)
 *   ERAR_UNKNOWN_FORMAT an unpacking method this library cannot handle
 *   ERAR_MISSING_PASSWORD an encrypted entry (or archive with encrypted headers), no password set
 *   ERAR_BAD_PASSWORD an encrypted entry with a password set: this library cannot decrypt RAR, so it
 *                    cannot use the password
 *   ERAR_UNKNOWN     stopped by a callback
 *
 * RARSetPassword copies the text; the copy is wiped when replaced and when the archive is closed.
 */
#ifndef TARNWICK_UNRAR_H
#define TARNWICK_UNRAR_H

#ifdef __cplusplus
extern "C" {
#endif

#define ERAR_SUCCESS 0
#define ERAR_END_ARCHIVE 10
#define ERAR_NO_MEMORY 11
#define ERAR_BAD_DATA 12
#define ERAR_BAD_ARCHIVE 13
#define ERAR_UNKNOWN_FORMAT 14
#define ERAR_EOPEN 15
#define ERAR_ECREATE 16
#define ERAR_ECLOSE 17
#define ERAR_EREAD 18
#define ERAR_EWRITE 19
#define ERAR_SMALL_BUF 20
#define ERAR_UNKNOWN 21
#define ERAR_MISSING_PASSWORD 22
#define ERAR_BAD_PASSWORD 24

#define RAR_OM_LIST 0
#define RAR_OM_EXTRACT 1

#define RAR_SKIP 0
#define RAR_TEST 1
#define RAR_EXTRACT 2

#define RAR_VOL_ASK 0
#define RAR_VOL_NOTIFY 1

/* Size of the name buffer handed to the volume callback. */
#define RAR_VOL_NAME_BUFFER 2048

#define RHDF_SPLITBEFORE 0x01
#define RHDF_SPLITAFTER 0x02
#define RHDF_ENCRYPTED 0x04
#define RHDF_SOLID 0x10
#define RHDF_DIRECTORY 0x20

struct RAROpenArchiveData {
    char* ArcName;
    unsigned int OpenMode;
    unsigned int OpenResult;
    char* CmtBuf;
    unsigned int CmtBufSize;
    unsigned int CmtSize;
    unsigned int CmtState;
};

struct RARHeaderData {
    char ArcName[260];
    char FileName[260];
    unsigned int Flags;
    unsigned int PackSize;
    unsigned int UnpSize;
    unsigned int HostOS;
    unsigned int FileCRC;
    unsigned int FileTime;
    unsigned int UnpVer;
    unsigned int Method;
    unsigned int FileAttr;
    char* CmtBuf;
    unsigned int CmtBufSize;
    unsigned int CmtSize;
    unsigned int CmtState;
};

typedef int (*CHANGEVOLPROC)(char* ArcName, int Mode);
typedef int (*PROCESSDATAPROC)(unsigned char* Addr, int Size);

#if defined(TARNWICK_UNRAR_BUILD)
#define TARNWICK_UNRAR_API __attribute__((visibility("default")))
#else
#define TARNWICK_UNRAR_API
#endif

TARNWICK_UNRAR_API void* RAROpenArchive(struct RAROpenArchiveData* ArchiveData);
TARNWICK_UNRAR_API int RARCloseArchive(void* hArcData);
TARNWICK_UNRAR_API int RARReadHeader(void* hArcData, struct RARHeaderData* HeaderData);
TARNWICK_UNRAR_API int RARProcessFile(void* hArcData, int Operation, char* DestPath, char* DestName);
TARNWICK_UNRAR_API void RARSetChangeVolProc(void* hArcData, CHANGEVOLPROC ChangeVolProc);
TARNWICK_UNRAR_API void RARSetProcessDataProc(void* hArcData, PROCESSDATAPROC ProcessDataProc);
TARNWICK_UNRAR_API void RARSetPassword(void* hArcData, char* Password);

/* Pointer types of the entry points, for a program that loads the library at run time. */
typedef void* (*RAROpenArchiveFn)(struct RAROpenArchiveData*);
typedef int (*RARCloseArchiveFn)(void*);
typedef int (*RARReadHeaderFn)(void*, struct RARHeaderData*);
typedef int (*RARProcessFileFn)(void*, int, char*, char*);
typedef void (*RARSetChangeVolProcFn)(void*, CHANGEVOLPROC);
typedef void (*RARSetProcessDataProcFn)(void*, PROCESSDATAPROC);
typedef void (*RARSetPasswordFn)(void*, char*);

#ifdef __cplusplus
}
#endif

#endif
