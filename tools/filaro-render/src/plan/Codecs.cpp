/*
 * Turns an option's codec name, in exact lower-case spelling, into a Codec, and gives for a Codec
 * its display name, its container's extension and whether it keeps alpha.
 */
#include "plan/Codecs.h"

namespace filaro {

// On false `codec` keeps the value it had.
bool parseCodec(const std::string& name, Codec& codec) {
    if (name == "h264" || name == "x264" || name == "avc")
        codec = Codec::H264;
    else if (name == "prores" || name == "prores4444" || name == "prores_ks")
        codec = Codec::ProRes4444;
    else if (name == "png")
        codec = Codec::Png;
    else if (name == "ffv1")
        codec = Codec::Ffv1;
    else
        return false;
    return true;
}

// Not the inverse of parseCodec, which refuses "prores 4444".
const char* codecName(Codec codec) {
    switch (codec) {
    case Codec::H264:
        return "h264";
    case Codec::ProRes4444:
        return "prores 4444";
    case Codec::Png:
        return "png";
    case Codec::Ffv1:
        return "ffv1";
    }
    return "?";
}

const char* containerFor(Codec codec) {
    switch (codec) {
    case Codec::H264:
        return "mp4";
    case Codec::ProRes4444:
    case Codec::Png:
        return "mov";
    case Codec::Ffv1:
        return "mkv";
    }
    return "mp4";
}

// A codec added to the enum counts as keeping alpha until it is excluded here.
bool codecKeepsAlpha(Codec codec) {
    return codec != Codec::H264;
}

} // namespace filaro
