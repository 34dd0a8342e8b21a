// YUY2 test pictures.
#include "Yuy2Picture.h"

#include <algorithm>

#include "TestPattern.h"

namespace streamgen {

std::vector<uint8_t> MakeYuy2Frames(int width, int height, int count) {
    // YUY2 packs two pixels into 4 bytes, so an odd width or any non-positive size returns an
    // empty result.
    if (width <= 0 || height <= 0 || width % 2 != 0 || count <= 0) return {};
    const size_t frameBytes = size_t(width) * size_t(height) * 2;
    std::vector<uint8_t> out(frameBytes * size_t(count));
    // One frame is drawn with a stride of width × 2, e.g. 720×480 gives 691200 bytes, and then
    // copied to every later frame.
    TestPicture::fillYuy2(out.data(), width * 2, width, height);
    for (int i = 1; i < count; ++i)
        std::copy_n(out.begin(), frameBytes, out.begin() + static_cast<ptrdiff_t>(frameBytes * size_t(i)));
    return out;
}

}  // namespace streamgen
