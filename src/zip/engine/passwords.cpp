/*
 * Opens entries with the right password and streams their plain content. EntryOpener tries the
 * initial password, then the last answer that opened an entry, and then asks through the sink
 * until an answer fits or the user gives up. A password that opens an entry may still prove wrong
 * while reading; the caller then calls rejectLast and opens the same entry again, which moves on
 * to the next candidate. EntryStream passes on what libzip delivers, except for AES entries with
 * deflate, which it inflates and checks itself.
 */
#include "zip/engine/passwords.h"

#include "zip/engine/zipengine.h"

namespace tarnwick::engine {

namespace {
// Both tryOpen and open ask this, and they must agree: it makes libzip hand out the decrypted but
// still compressed bytes, and makes the stream inflate them.
bool inflatedHere(const EntryInfo& e) {
    return e.method == ZIP_CM_DEFLATE && (e.encryption == ZIP_EM_AES_128 || e.encryption == ZIP_EM_AES_192 ||
                                          e.encryption == ZIP_EM_AES_256);
}
} // namespace

EntryStream::EntryStream(zip_file_t* file, bool inflateHere, quint32 expectedCrc)
    : m_file(file), m_inflate(inflateHere), m_expectedCrc(expectedCrc) {
    if (m_inflate) {
        // Negative window bits select raw deflate, since zip entries carry no zlib header or
        // trailer.
        inflateInit2(&m_z, -MAX_WBITS);
        m_in.resize(1 << 16);
        m_crc = crc32(0, nullptr, 0);
    }
}

// The stream owns the file handle it was given and closes it here.
EntryStream::~EntryStream() {
    if (m_inflate)
        inflateEnd(&m_z);
    zip_fclose(m_file);
}

// Returns the bytes produced, 0 at the end, or -1 with the cause in m_error. Unused input stays in
// m_in between calls, with m_z pointing into it, so that buffer must not be resized after
// construction.
zip_int64_t EntryStream::read(char* data, zip_uint64_t length) {
    if (!m_inflate) {
        const zip_int64_t n = zip_fread(m_file, data, length);
        if (n < 0)
            m_error = zip_error_code_zip(zip_file_get_error(m_file));
        return n;
    }
    if (m_streamEnd)
        return 0;
    m_z.next_out = reinterpret_cast<Bytef*>(data);
    // zlib counts in 32 bits, so one call is capped at 1 GiB; a longer request simply gets fewer
    // bytes.
    m_z.avail_out = uInt(std::min<zip_uint64_t>(length, 1u << 30));
    while (m_z.avail_out > 0 && !m_streamEnd) {
        if (m_z.avail_in == 0 && !m_inputDone) {
            const zip_int64_t n = zip_fread(m_file, m_in.data(), m_in.size());
            if (n < 0) {
                m_error = zip_error_code_zip(zip_file_get_error(m_file)); // the authentication code failed
                return -1;
            }
            if (n == 0)
                m_inputDone = true;
            m_z.next_in = m_in.data();
            m_z.avail_in = uInt(n);
        }
        const int rc = inflate(&m_z, Z_NO_FLUSH);
        // Z_BUF_ERROR only says that no progress was possible. It is tolerated while more input
        // may come; once the input is finished it means the compressed data was cut short.
        if (rc == Z_STREAM_END) {
            m_streamEnd = true;
        } else if (rc != Z_OK && !(rc == Z_BUF_ERROR && !m_inputDone)) {
            m_error = ZIP_ER_ZLIB;
            return -1;
        } else if (m_inputDone && m_z.avail_in == 0 && rc == Z_BUF_ERROR) {
            m_error = ZIP_ER_ZLIB; // data ended early
            return -1;
        }
    }
    const zip_int64_t produced = zip_int64_t(reinterpret_cast<char*>(m_z.next_out) - data);
    m_crc = crc32(m_crc, reinterpret_cast<const Bytef*>(data), uInt(produced));
    // The checks run before the last piece is returned, so a failure gives -1 in its place. Pieces
    // from earlier calls are already with the caller, who must not treat them as verified until
    // the end is reached.
    if (m_streamEnd) {
        // Drain to the end so libzip checks the authentication code.
        char rest[512];
        zip_int64_t n;
        while ((n = zip_fread(m_file, rest, sizeof rest)) > 0) {
        }
        if (n < 0) {
            m_error = zip_error_code_zip(zip_file_get_error(m_file));
            return -1;
        }
        // A stored CRC of 0 is not compared, because AES entries may leave that field empty and
        // rely on the authentication code.
        if (m_expectedCrc != 0 && m_crc != m_expectedCrc) {
            m_error = ZIP_ER_CRC;
            return -1;
        }
    }
    return produced;
}

EntryOpener::EntryOpener(zip_t* za, const SecretText& initial, EventSink& sink)
    : m_za(za), m_initial(initial), m_sink(sink) {}

// Returns null with the cause in zipError, and clears the archive's error so that it does not
// linger into later calls.
zip_file_t* EntryOpener::tryOpen(const EntryInfo& entry, const SecretText& password, int& zipError) {
    const zip_flags_t flags = inflatedHere(entry) ? ZIP_FL_COMPRESSED : 0;
    zip_file_t* f =
        zip_fopen_index_encrypted(m_za, entry.index, flags, password.isEmpty() ? "" : password.c_str());
    zipError = f ? ZIP_ER_OK : zip_error_code_zip(zip_get_error(m_za));
    if (!f)
        zip_error_clear(m_za);
    return f;
}

// m_lastSource tells which password opened the entry: 1 the initial one, 2 the accepted one, 3 a
// fresh answer, 0 none needed. The rejection holds only until an entry with another index is
// opened, as the password may still fit that one.
void EntryOpener::rejectLast() {
    if (m_lastSource == 1)
        m_rejectInitial = true;
    else if (m_lastSource == 2)
        m_rejectAccepted = true;
    else if (m_lastSource == 3) {
        m_answer.wipe();
        m_rejectAccepted = true; // the answer became the accepted one
    }
}

std::unique_ptr<EntryStream> EntryOpener::open(const EntryInfo& entry, int16_t& result) {
    zip_file_t* f = openFile(entry, result);
    if (!f)
        return nullptr;
    return std::make_unique<EntryStream>(f, inflatedHere(entry), entry.crc);
}

zip_file_t* EntryOpener::openFile(const EntryInfo& entry, int16_t& result) {
    result = ZipResult::Success;
    if (entry.index != m_lastIndex) {
        m_lastIndex = entry.index;
        m_rejectInitial = m_rejectAccepted = false;
    }
    // libzip (1.7) leaks what it allocated for an entry it then finds it cannot decode: refuse
    // those before asking it.
    if ((!inflatedHere(entry) && !zip_compression_method_supported(zip_int32_t(entry.method), 0)) ||
        !zip_encryption_method_supported(zip_uint16_t(entry.encryption), 0)) {
        result = ZipResult::UnsupportedMethod;
        return nullptr;
    }
    int error = 0;
    if (entry.encryption == ZIP_EM_NONE) {
        m_lastSource = 0;
        zip_file_t* f = zip_fopen_index(m_za, entry.index, 0);
        if (!f) {
            result = resultOfZipError(zip_error_code_zip(zip_get_error(m_za)));
            zip_error_clear(m_za);
        }
        return f;
    }
    // True means the search is over: either the file is open, or it failed for a reason no other
    // password would cure, in which case the caller returns null with the result set. False moves
    // on to the next candidate.
    auto outcome = [&](zip_file_t* f, int source) -> bool {
        if (f) {
            m_lastSource = source;
            return true;
        }
        if (error != ZIP_ER_WRONGPASSWD && error != ZIP_ER_NOPASSWD) {
            result = resultOfZipError(error);
            return true;
        }
        return false;
    };
    if (!m_initial.isEmpty() && !m_rejectInitial) {
        zip_file_t* f = tryOpen(entry, m_initial, error);
        if (outcome(f, 1))
            return f;
    }
    // Skipped when equal to the initial password, which has either just failed or been rejected.
    if (!m_accepted.isEmpty() && !m_rejectAccepted && !m_accepted.equals(m_initial)) {
        zip_file_t* f = tryOpen(entry, m_accepted, error);
        if (outcome(f, 2))
            return f;
    }
    for (;;) {
        QString answer;
        const bool retry = m_sink.invalidPassword(entry.name, answer);
        // The abort is checked after the question too, so an answer given while aborting is wiped
        // and not tried.
        if (!retry || m_sink.aborted()) {
            wipeString(answer);
            result = m_sink.aborted() ? ZipResult::Aborted : ZipResult::BadPassword;
            return nullptr;
        }
        m_answer.assign(answer);
        wipeString(answer);
        zip_file_t* f = tryOpen(entry, m_answer, error);
        if (f) {
            m_lastSource = 3;
            // Remembered for later entries, so one answer can serve a whole archive. The rejection
            // is lifted because it applied to the previous accepted password.
            m_accepted.copyFrom(m_answer);
            m_rejectAccepted = false;
            return f;
        }
        if (error != ZIP_ER_WRONGPASSWD && error != ZIP_ER_NOPASSWD) {
            result = resultOfZipError(error);
            return nullptr;
        }
    }
}

} // namespace tarnwick::engine
