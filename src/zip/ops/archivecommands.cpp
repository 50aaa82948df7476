#include "zip/ops/archivecommands.h"

namespace tarnwick {

ArchiveCommands::ArchiveCommands(CommandHost& host, const ArchiveCommandParts& parts)
    : m_host(host), m_parts(parts) {}

} // namespace tarnwick
