// BMP: a 14-byte file header and a 40-byte information header (BITMAPINFOHEADER), then the rows
// from the bottom up, each padded to 4 bytes. All numbers little-endian.
#include "BmpWriter.h"

#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "File.h"

namespace plat {
namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr size_t kPixelOffset = kFileHeaderSize + kInfoHeaderSize;
constexpr uint16_t kBitsPerPixel = 24;
constexpr int32_t kPixelsPerMetre = 2835;  // 72 dots per inch

struct HeaderWriter {
    std::vector<uint8_t>& out;
    void u16(uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
    void u32(uint32_t v) {
        out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    }
};

}  // namespace

bool writeBmp(const std::string& utf8Path, const uint8_t* bgrx, int32_t width, int32_t height, size_t pitch) {
    if (!bgrx || width <= 0 || height <= 0) return false;
    const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    const size_t imageSize = rowBytes * static_cast<size_t>(height);
    if (kPixelOffset + imageSize > UINT32_MAX) return false;

    std::vector<uint8_t> file;
    file.reserve(kPixelOffset + imageSize);
    HeaderWriter h{file};
    h.u16('B' | 'M' << 8);
    h.u32(static_cast<uint32_t>(kPixelOffset + imageSize));
    h.u32(0);  // reserved
    h.u32(static_cast<uint32_t>(kPixelOffset));
    h.u32(kInfoHeaderSize);
    h.u32(static_cast<uint32_t>(width));
    h.u32(static_cast<uint32_t>(height));  // positive: bottom-up
    h.u16(1);                              // planes
    h.u16(kBitsPerPixel);
    h.u32(0);  // BI_RGB, no compression
    h.u32(static_cast<uint32_t>(imageSize));
    h.u32(kPixelsPerMetre);
    h.u32(kPixelsPerMetre);
    h.u32(0);  // colours used
    h.u32(0);  // important colours
    file.resize(kPixelOffset + imageSize);

    // The last row first: the scaler writes the top row at the end of the buffer, going up.
    SwsContext* sws = sws_getContext(width, height, AV_PIX_FMT_BGR0, width, height, AV_PIX_FMT_BGR24,
                                     SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws) return false;
    const uint8_t* src[4] = {bgrx, nullptr, nullptr, nullptr};
    const int srcStride[4] = {static_cast<int>(pitch), 0, 0, 0};
    uint8_t* dst[4] = {file.data() + kPixelOffset + rowBytes * static_cast<size_t>(height - 1), nullptr,
                       nullptr, nullptr};
    const int dstStride[4] = {-static_cast<int>(rowBytes), 0, 0, 0};
    const int rows = sws_scale(sws, src, srcStride, 0, height, dst, dstStride);
    sws_freeContext(sws);
    if (rows != height) return false;

    File out;
    if (!out.open(utf8Path, File::Mode::CreateTruncate)) return false;
    const bool written = out.write(file.data(), file.size());
    if (out.close() && written) return true;
    deleteFile(utf8Path);
    return false;
}

}  // namespace plat
