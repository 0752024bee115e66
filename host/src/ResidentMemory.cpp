/*
 * Reports the physical memory this process holds, from the second field of Linux's
 * /proc/self/statm; that field counts pages, so 1000 pages of 4096 bytes give 4096000.
 */
#include "kfhost/ResidentMemory.h"

#include <unistd.h>

#include <fstream>

namespace kfhost {

std::optional<uint64_t> residentMemoryBytes() {
    std::ifstream statm("/proc/self/statm");
    uint64_t totalPages = 0, residentPages = 0;
    if (!(statm >> totalPages >> residentPages))
        return std::nullopt;
    return residentPages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

} // namespace kfhost
