/*
 * Flattens a folder tree into a sorted map, so that a test can compare two states of it with one
 * equality check.
 */
#include "support/treesnapshot.h"

#include "support/tempdir.h"

#include <QFile>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace tarnwick::test {

std::map<std::string, std::string> snapshot(const QString& dir) {
    std::map<std::string, std::string> out;
    const fs::path root = QFile::encodeName(dir).toStdString();
    std::error_code ec;
    // An error ends the walk without throwing, so a missing folder gives an empty map.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path p = it->path();
        const std::string rel = p.lexically_relative(root).string();
        // Links are tested first because is_directory() follows them.
        if (fs::is_symlink(it->symlink_status()))
            out[rel] = "L" + fs::read_symlink(p).string();
        else if (it->is_directory())
            out[rel] = "D";
        else
            out[rel] = "F" + readFile(QFile::decodeName(p.c_str())).toStdString();
    }
    return out;
}

} // namespace tarnwick::test
