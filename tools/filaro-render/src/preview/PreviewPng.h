// The preview's pictures as PNG files, made for speed rather than size: each crosses the loopback once and
// is thrown away. The stills' encoder weighs five filters for every row and compresses hard, which at
// preview size takes several times what the plug-in takes to draw the frame.
#pragma once

#include <string>

#include "common/Image.h"

namespace filaro {

// Unfiltered rows, deflated at zlib's fastest level; "" when zlib fails.
std::string previewPng(const Image& img);

} // namespace filaro
