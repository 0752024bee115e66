// The process's resident memory, to see whether a long run keeps growing. Linux only.
#pragma once

#include <cstdint>
#include <optional>

namespace kfhost {

// Bytes of the process held in RAM now; nullopt when the system does not say.
std::optional<uint64_t> residentMemoryBytes();

} // namespace kfhost
