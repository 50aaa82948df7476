#pragma once

// The volumes of a multi-volume set: the names of the next volumes (name.partN.rar with any zero
// padding, or name.rar, name.r00, name.r01 ...), found once each and shared by the header reader and
// the data stream, so the caller's volume callback hears of each change exactly once.

#include "rar/unrar/unrar.h"

#include <string>
#include <vector>

namespace tarnwick::unrar {

class VolumeSet {
public:
    explicit VolumeSet(std::string first);

    void setCallback(CHANGEVOLPROC callback) { m_callback = callback; }
    void setNewNumbering(bool on) { m_newNumbering = on; }
    // Whether the set has further volumes after the first (from the first main header).
    void setMultiVolume(bool on) { m_multi = on; }
    bool multiVolume() const { return m_multi; }

    // The path of volume `index`, finding it when it is the next one not known yet (which raises
    // the callback). 0, ERAR_EOPEN when it is missing, ERAR_UNKNOWN when the callback stopped.
    int resolve(size_t index, std::string& path);
    // Whether another volume follows volume `index` (which must be known).
    bool continuesAfter(size_t index);
    const std::string& name(size_t index) const { return m_names[index]; }

    // The name of the volume after `name`; empty when none can be derived.
    static std::string nextName(const std::string& name, bool newNumbering);

private:
    std::vector<std::string> m_names;
    std::vector<int> m_continues; // -1 not scanned yet, else 0/1
    CHANGEVOLPROC m_callback = nullptr;
    bool m_newNumbering = false;
    bool m_multi = false;
    int m_failure = 0; // a failed resolution stays failed
};

} // namespace tarnwick::unrar
