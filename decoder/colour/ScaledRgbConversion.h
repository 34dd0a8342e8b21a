// Converts a decoded Y'CbCr picture to RGB32 at another size in one pass over its planes, as a
// preview shows it: libswscale scales the planes to 4:4:4 at the target size (its fast bilinear
// filter, the cheapest that is not plain sampling), then the library's own matrix kernel makes the
// RGB32 pixels with the weights ColorSpaceConversion uses for the same picture at its own size. No
// RGB32 picture of the full size is made.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ColorConversionPrimitives.h"
#include "KitMemory.h"
#include "MediaData.h"

struct SwsContext;

namespace UMC {

class ScaledRgbConversion {
public:
    ScaledRgbConversion() = default;
    ScaledRgbConversion(const ScaledRgbConversion&) = delete;
    ScaledRgbConversion& operator=(const ScaledRgbConversion&) = delete;
    ~ScaledRgbConversion();

    // Whether Convert takes the picture: 8-bit planar 4:2:0, 4:2:2, 4:4:4 or 4:1:1, or packed
    // YUY2 or UYVY, with every plane there.
    static bool Takes(const VideoData& picture);

    // Writes `width` x `height` RGB32 pixels (X = 0) at `bgrx`, rows `pitch` bytes apart. False when
    // the picture is not one Takes accepts, the size is empty, or libswscale refuses.
    bool Convert(const VideoData& picture, int32_t hint, uint8_t* bgrx, size_t pitch, int32_t width,
                 int32_t height);

private:
    bool PrepareScaled(int32_t width, int32_t height);

    // What m_context was made for.
    struct Setup {
        ColorFormat format = NONE;
        int32_t inWidth = 0;
        int32_t inHeight = 0;
        int32_t outWidth = 0;
        int32_t outHeight = 0;
        bool operator==(const Setup&) const = default;
    };

    SwsContext* m_context = nullptr;
    Setup m_setup;
    AlignedBytes m_scaled;  // the 4:4:4 planes at the target size, with libswscale's slack
    size_t m_scaledCapacity = 0;
    ColorPicture m_scaledPicture;
};

}  // namespace UMC
