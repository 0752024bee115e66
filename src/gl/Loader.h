#pragma once

namespace kf::gl {

// Loads the GL entry points on the current context, once per process. The first attempt decides
// for the whole process: after a failure every later call answers false as well.
bool LoadEntryPointsOnce();

} // namespace kf::gl
