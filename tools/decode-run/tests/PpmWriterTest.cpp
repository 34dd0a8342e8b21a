// Pictures of the image-bits callback as PPM files: the channels in RGB order, rows as they come,
// and a write that fails is reported.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "PpmWriter.h"
#include "TempFolder.h"

namespace decoderun {
namespace {

TEST(PpmWriter, WritesRgbFromTheFourByteBgrPixels) {
    integration::TempFolder folder("ppmwriter");
    const std::string path = folder.file("p.ppm");
    // Two by two: blue, green / red, white (bytes B, G, R, unused).
    const uint8_t bgrx[] = {255, 0, 0, 9, 0, 255, 0, 9, 0, 0, 255, 9, 255, 255, 255, 9};
    std::string error;
    ASSERT_TRUE(writePpm(path, bgrx, 2, 2, error)) << error;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string expected =
        std::string("P6\n2 2\n255\n") + std::string("\x00\x00\xff\x00\xff\x00\xff\x00\x00\xff\xff\xff", 12);
    EXPECT_EQ(bytes, expected);

    EXPECT_FALSE(writePpm(folder.file("none/p.ppm"), bgrx, 2, 2, error));
    EXPECT_EQ(error, "cannot write " + folder.file("none/p.ppm"));
    EXPECT_FALSE(writePpm(path, nullptr, 2, 2, error));
}

}  // namespace
}  // namespace decoderun
