// Stills and sheet cells are pictures a person opens in any viewer: they stand upright and have the shape
// the video is shown in, whatever the video stores (a turn players apply from its tag, pixels that are not
// square, which PNG viewers would show square).
#pragma once

#include "common/Image.h"

namespace filaro {

// The picture turned upright, then stretched across (bicubic) to the shape of square pixels; its height
// stays. Premultiplied or straight colour alike.
Image asShown(const Image& picture, const ShownShape& shape);

} // namespace filaro
