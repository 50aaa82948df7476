#pragma once

// Opening entries that may be encrypted. Passwords are tried in order: EncryptionPassword, the one
// accepted earlier in this operation, then the user through OnInvalidPassword until one is right
// or the prompt is cancelled. Copies live only in this object and are wiped with it.

#include "zip/engine/archive.h"
#include "zip/engine/eventsink.h"
#include "zip/engine/settings.h"

#include <zlib.h>

#include <memory>
#include <vector>

namespace tarnwick::engine {

// An open entry's data. WinZip AES entries with deflated data are decrypted by libzip and inflated
// here: libzip 1.7.3 compares their CRC with the 0 that AE-2 stores instead of a CRC and so fails
// every such entry. Their integrity is the AES authentication code, checked by libzip at the end;
// a real CRC (AE-1) is still compared.
class EntryStream {
public:
    EntryStream(zip_file_t* file, bool inflateHere, quint32 expectedCrc);
    ~EntryStream();
    EntryStream(const EntryStream&) = delete;
    EntryStream& operator=(const EntryStream&) = delete;
    // Bytes read, 0 at the end, -1 on error (then error() is the libzip code).
    zip_int64_t read(char* data, zip_uint64_t length);
    int error() const { return m_error; }

private:
    zip_file_t* m_file;
    bool m_inflate;
    quint32 m_expectedCrc;
    z_stream m_z{};
    std::vector<unsigned char> m_in;
    bool m_inputDone = false;
    bool m_streamEnd = false;
    uLong m_crc = 0;
    int m_error = 0;
};

class EntryOpener {
public:
    EntryOpener(zip_t* za, const SecretText& initial, EventSink& sink);

    // Opens `entry`; null with `result` (300 cancelled, 204 unsupported, 203/202 damaged) when not.
    std::unique_ptr<EntryStream> open(const EntryInfo& entry, int16_t& result);
    // The entry opened last failed with a data error: with traditional encryption that is taken as a
    // wrong password (its check passes once in 256), so the next open asks again.
    void rejectLast();

private:
    zip_file_t* tryOpen(const EntryInfo& entry, const SecretText& password, int& zipError);
    zip_file_t* openFile(const EntryInfo& entry, int16_t& result);

    zip_t* m_za;
    const SecretText& m_initial;
    EventSink& m_sink;
    SecretText m_accepted;
    SecretText m_answer;
    bool m_rejectInitial = false;
    bool m_rejectAccepted = false;
    zip_uint64_t m_lastIndex = ~zip_uint64_t(0);
    int m_lastSource = 0; // 1 initial, 2 accepted, 3 answer
};

} // namespace tarnwick::engine
