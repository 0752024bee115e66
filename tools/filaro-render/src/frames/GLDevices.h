// The GL devices a render can run on, and the context it runs in.
#pragma once

#include "kfhost/GLContext.h"

namespace filaro {

// The options of the context a render makes for --device `device`.
kfhost::GLContext::Options contextOptions(int device);
// Prints each device with the renderer a context on it reports (--list-devices); exit code 5 when the
// driver lists none.
int printDevices();
// The context made for --device `device`: exit code 5 when that device cannot give one, 1 when no device
// can. With `verbose` the renderer in use is named on standard error.
void checkContext(const kfhost::GLContext& context, int device, bool verbose);

} // namespace filaro
