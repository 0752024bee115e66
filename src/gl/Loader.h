#pragma once

namespace kf::gl {

// Loads the GL entry points on the current context, once per process, and answers whether every one the
// plug-in calls is there. The first load decides for the whole process: after a failure every later call
// answers false as well.
bool LoadEntryPointsOnce();

} // namespace kf::gl
