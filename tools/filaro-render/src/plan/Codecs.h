// The video codecs a render can write, by the names the options take them by.
#pragma once

#include <string>

namespace filaro {

enum class Codec { H264, ProRes4444, Png, Ffv1 };

// "h264", "prores" (ProRes 4444 with alpha), "png" (PNG in MOV, with alpha), "ffv1" (lossless, with alpha).
bool parseCodec(const std::string& name, Codec& codec);
const char* codecName(Codec codec);
bool codecKeepsAlpha(Codec codec);
// The extension of the codec's own container, for an output the options do not name.
const char* containerFor(Codec codec);

} // namespace filaro
