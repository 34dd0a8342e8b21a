// The standard colour conversions served by libswscale: repackings between the Y'CbCr layouts and
// RGB -> Y'CbCr with BT.601 studio-range coefficients. libswscale assumes FFmpeg's buffers (aligned
// rows with slack after each row and after the last): its kernels read and write past the width and
// past the last row of a plane. So the pictures pass through staging planes of that kind, and only
// the picture's own samples are copied in and out.
#pragma once

#include <array>
#include <memory>

#include "ColorConversionPrimitives.h"

struct SwsContext;

namespace UMC {

// libswscale's pixel format (an AVPixelFormat) for a kit format, or AV_PIX_FMT_NONE (-1).
int SwsPixelFormatOf(ColorFormat format);

class SwsPictureConverter {
public:
    SwsPictureConverter() = default;
    SwsPictureConverter(const SwsPictureConverter&) = delete;
    SwsPictureConverter& operator=(const SwsPictureConverter&) = delete;
    ~SwsPictureConverter();

    // Converts `in` into `out` (same width and height). False when a format is unknown to
    // libswscale, memory is short or the library refuses; `out` is then untouched.
    bool Convert(const ColorPicture& in, const ColorPicture& out);

private:
    // Planes in FFmpeg's manner for one format and size; rowBytes and rows are the picture's own.
    struct Staging {
        struct FreeWithAv {
            void operator()(uint8_t* p) const;
        };
        std::unique_ptr<uint8_t, FreeWithAv> memory;
        size_t capacity = 0;
        ColorPicture picture;
        std::array<size_t, 4> rowBytes{};
        std::array<int32_t, 4> rows{};
        int planes = 0;
    };
    static bool Prepare(Staging& staging, ColorFormat format, int32_t width, int32_t height);

    // What m_context was made for.
    struct Setup {
        ColorFormat in = NONE;
        ColorFormat out = NONE;
        int32_t width = 0;
        int32_t height = 0;
        bool operator==(const Setup&) const = default;
    };

    SwsContext* m_context = nullptr;
    Setup m_setup;
    Staging m_in;
    Staging m_out;
};

}  // namespace UMC
