/*
 * Converts pixels of four bytes (B, G, R, unused) to packed three-byte RGB and writes them after a
 * P6 header.
 */
#include "PpmWriter.h"

#include <vector>

#include "File.h"

namespace decoderun {

bool writePpm(const std::string& path, const uint8_t* rgb32, int width, int height, std::string& error) {
    if (!rgb32 || width <= 0 || height <= 0) {
        error = "no picture to write to " + path;
        return false;
    }
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    // The size is computed in size_t, so width times height times 3 does not overflow int.
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0, pixels = static_cast<size_t>(width) * height; i < pixels; ++i) {
        // Reorders each pixel: source byte 2 becomes red, byte 1 green, byte 0 blue; byte 3 is
        // dropped.
        rgb[i * 3] = rgb32[i * 4 + 2];
        rgb[i * 3 + 1] = rgb32[i * 4 + 1];
        rgb[i * 3 + 2] = rgb32[i * 4];
    }
    plat::File file;
    // A failure at any step, close included, gives the same error.
    if (!file.open(path, plat::File::Mode::CreateTruncate) || !file.write(header.data(), header.size()) ||
        !file.write(rgb.data(), rgb.size()) || !file.close()) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace decoderun
