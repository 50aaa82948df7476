/*
 * Finds the volumes of an archive set one after another and remembers them. resolve() answers a
 * known index from m_names; for the next one it derives a name with nextName(), checks the disk,
 * lets the callback supply another path or stop, and appends the result. m_names and m_continues
 * grow together, so one index serves both. The first failure is kept in m_failure and ends the
 * search, though volumes already known still resolve. continuesAfter() scans a volume when first
 * asked and caches the answer.
 */
#include "rar/unrar/volumes.h"

#include "rar/unrar/rarformat.h"

#include <cctype>
#include <cstring>
#include <sys/stat.h>

namespace tarnwick::unrar {

namespace {

// stat() follows symbolic links, so a link to a regular file passes; a directory does not.
bool isRegularFile(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// How often a volume callback that answers "go on" without supplying the volume is asked again.
constexpr int kMaxAsks = 50;

} // namespace

VolumeSet::VolumeSet(std::string first) {
    m_names.push_back(std::move(first));
    m_continues.push_back(-1);
}

std::string VolumeSet::nextName(const std::string& name, bool newNumbering) {
    const size_t slash = name.rfind('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.rfind('.');
    // A dot in a folder name is no extension: for "/a.b/set" the last dot lies before base, so the
    // name counts as having none.
    if (dot == std::string::npos || dot < base)
        dot = name.size();

    if (newNumbering) {
        // name.partN.rar: the digits just before the extension, counted up keeping their width.
        size_t end = dot;
        size_t start = end;
        while (start > base && std::isdigit(static_cast<unsigned char>(name[start - 1])))
            --start;
        if (start < end) {
            std::string digits = name.substr(start, end - start);
            int i = static_cast<int>(digits.size()) - 1;
            // Adds one with carry from the right: "09" turns its 9 into 0 and its 0 into 1, giving
            // "10".
            for (; i >= 0; --i) {
                if (digits[i] == '9') {
                    digits[i] = '0';
                } else {
                    ++digits[i];
                    break;
                }
            }
            // Every digit was a 9, so the number gains a place: "99" became "00" and now becomes
            // "100".
            if (i < 0)
                digits.insert(digits.begin(), '1');
            return name.substr(0, start) + digits + name.substr(end);
        }
    }

    // name.rar, name.r00 .. name.r99, name.s00 ...
    if (dot == name.size())
        return name + ".r00";
    const std::string ext = name.substr(dot + 1);
    if (ext.size() == 3 && std::isalpha(static_cast<unsigned char>(ext[0])) &&
        std::isdigit(static_cast<unsigned char>(ext[1])) &&
        std::isdigit(static_cast<unsigned char>(ext[2]))) {
        // "r00" gives 1 and so "r01"; "r99" gives 100, which wraps to 0 and moves the letter on,
        // so "s00" follows.
        int n = (ext[1] - '0') * 10 + (ext[2] - '0') + 1;
        char letter = ext[0];
        if (n == 100) {
            n = 0;
            if (letter == 'z' || letter == 'Z')
                return {};
            ++letter;
        }
        std::string out = name.substr(0, dot + 1);
        out += letter;
        out += static_cast<char>('0' + n / 10);
        out += static_cast<char>('0' + n % 10);
        return out;
    }
    const bool upper = !ext.empty() && std::isupper(static_cast<unsigned char>(ext[0]));
    return name.substr(0, dot + 1) + (upper ? "R00" : "r00");
}

int VolumeSet::resolve(size_t index, std::string& path) {
    if (index < m_names.size()) {
        path = m_names[index];
        return 0;
    }
    if (m_failure != 0)
        return m_failure;
    if (index > m_names.size()) {
        std::string previous;
        // Recursion fills the gap in order, because each name is derived from the one before it.
        if (int rc = resolve(index - 1, previous); rc != 0)
            return rc;
    }

    std::string candidate = nextName(m_names.back(), m_newNumbering);
    // The buffer the callback may write a new name into.
    std::string buffer(RAR_VOL_NAME_BUFFER, '\0');
    auto toBuffer = [&buffer](const std::string& text) {
        std::fill(buffer.begin(), buffer.end(), '\0');
        std::memcpy(buffer.data(), text.data(), std::min(text.size(), buffer.size() - 1));
    };

    if (!isRegularFile(candidate)) {
        if (m_callback == nullptr) {
            m_failure = ERAR_EOPEN;
            return m_failure;
        }
        bool found = false;
        for (int ask = 0; ask < kMaxAsks && !found; ++ask) {
            toBuffer(candidate);
            if (m_callback(buffer.data(), RAR_VOL_ASK) != 1) {
                m_failure = ERAR_EOPEN;
                return m_failure;
            }
            // The callback may have filled the whole buffer, so the last byte is zeroed again
            // before it is read as a C string.
            buffer.back() = '\0';
            candidate = buffer.c_str();
            found = isRegularFile(candidate);
        }
        if (!found) {
            m_failure = ERAR_EOPEN;
            return m_failure;
        }
    }
    if (m_callback != nullptr) {
        toBuffer(candidate);
        if (m_callback(buffer.data(), RAR_VOL_NOTIFY) != 1) {
            m_failure = ERAR_UNKNOWN;
            return m_failure;
        }
    }
    // Appended only after the callback agreed, so a refused volume never becomes known.
    m_names.push_back(candidate);
    m_continues.push_back(-1);
    path = candidate;
    return 0;
}

bool VolumeSet::continuesAfter(size_t index) {
    if (!m_multi || index >= m_names.size())
        return false;
    if (m_continues[index] < 0)
        m_continues[index] = scanVolume(m_names[index]).continues ? 1 : 0;
    return m_continues[index] == 1;
}

} // namespace tarnwick::unrar
