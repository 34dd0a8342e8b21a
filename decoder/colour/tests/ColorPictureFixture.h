// Pictures for the colour-conversion tests: each plane in a heap block of exactly its rows (pitch =
// row bytes), so that AddressSanitizer reports any read or write outside a plane.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "MediaData.h"

namespace colourtest {

struct TightPicture {
    UMC::VideoData video;
    std::vector<std::vector<uint8_t>> planes;

    TightPicture(int32_t width, int32_t height, UMC::ColorFormat format, int32_t bitDepth = 8) {
        EXPECT_EQ(video.Init(width, height, format, bitDepth), UMC::UMC_OK);
        for (int32_t i = 0; i < video.GetNumPlanes(); ++i) {
            const UMC::VideoData::Plane& p = video.GetPlane(i);
            planes.emplace_back(p.nPitch * static_cast<size_t>(p.nHeight));
            video.SetPlanePointer(planes.back().data(), i);
        }
    }
    size_t pitch(int32_t plane) const { return video.GetPlanePitch(plane); }
    uint8_t* row(int32_t plane, int32_t r) { return planes[size_t(plane)].data() + size_t(r) * pitch(plane); }
    uint8_t& at(int32_t plane, int32_t x, int32_t r) { return row(plane, r)[x]; }
    void fill(uint8_t value) {
        for (auto& p : planes) std::memset(p.data(), value, p.size());
    }
    // Every plane filled with a pattern that differs from sample to sample.
    void fillPattern(uint32_t seed) {
        for (auto& p : planes)
            for (size_t i = 0; i < p.size(); ++i)
                p[i] = static_cast<uint8_t>((i * 37 + seed * 101 + (i >> 7)) & 0xFF);
    }
};

}  // namespace colourtest
