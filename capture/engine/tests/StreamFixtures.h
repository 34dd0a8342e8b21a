// Captured streams for the engine's tests, made by the stream generator at test time, and small
// hand-made pictures for the kinds that need no decoding here.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "DvStreamGenerator.h"
#include "TsStreamGenerator.h"

namespace capture::test {

constexpr uint32_t kDv625Frame = 144'000;
constexpr uint32_t kDv525Frame = 120'000;

inline std::vector<uint8_t> dvStream(int64_t frames, streamgen::DvStreamOptions options = {}) {
    options.frames = frames;
    std::string error;
    streamgen::DvStreamGenerator generator(options, &error);
    EXPECT_TRUE(generator.valid()) << error;
    return generator.valid() ? generator.generate() : std::vector<uint8_t>{};
}

// 1080i HDV of GOPs of 6 pictures at a low rate, quick to encode.
inline std::vector<uint8_t> hdvStream(int gops, std::vector<streamgen::TsJump> jumps = {}) {
    streamgen::TsStreamOptions options;
    options.preset = "1080i60";
    options.gops = gops;
    options.gopLength = 6;
    options.encodeBitRate = 1'000'000;
    options.jumps = std::move(jumps);
    std::string error;
    streamgen::TsStreamGenerator generator(options, &error);
    EXPECT_TRUE(generator.valid()) << error;
    std::vector<uint8_t> stream = generator.valid() ? generator.generate(&error) : std::vector<uint8_t>{};
    EXPECT_FALSE(stream.empty()) << error;
    return stream;
}

// A Motion-JPEG picture in form only: SOI, a start of scan with its header, entropy-coded filler,
// EOI. Nothing here decodes it.
inline std::vector<uint8_t> jpegPicture(size_t size, uint8_t filler = 0x55) {
    std::vector<uint8_t> picture(size, filler);
    const uint8_t head[] = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00};
    std::copy(std::begin(head), std::end(head), picture.begin());
    picture[size - 2] = 0xFF;
    picture[size - 1] = 0xD9;
    return picture;
}

}  // namespace capture::test
