// Hidden partial files (".name.partial-<pid>") that runs ended by force (killed, or the machine stopped)
// left beside the files a render writes.
#pragma once

#include "plan/RenderPlan.h"

namespace filaro {

// Removes those beside the plan's video, sheet and stills whose process is gone; a running render's stay.
void removeLeftoverPartials(const RenderPlan& plan);

} // namespace filaro
