// The file-writer video render: every picture given appended raw, each plane's lines without the
// padding of their pitch; the end mark left out; a path that cannot be written refused at Init.
#include "FWVideoRender.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Utf16.h"

namespace UMC {
namespace {

using Bytes = std::vector<uint8_t>;

std::string TempPath(const char* name) {
    return (std::filesystem::path(::testing::TempDir()) / (std::to_string(::getpid()) + name)).string();
}

FWVideoRenderParams Params(const std::string& path, ColorFormat format, int32_t width, int32_t height) {
    FWVideoRenderParams params;
    params.color_format = format;
    params.width = width;
    params.height = height;
    params.disp = params.range = {0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height)};
    params.m_FileName = plat::fromUtf8(path);
    return params;
}

// Fills each plane line by line with bytes from `value` on; the padding past each line stays.
void Fill(VideoData& picture, uint8_t value, Bytes& expected) {
    for (int32_t i = 0; i < picture.GetNumPlanes(); ++i) {
        const VideoData::Plane& plane = picture.GetPlane(i);
        const size_t line = static_cast<size_t>(plane.nWidth) * plane.nSampleSize;
        ASSERT_GT(plane.nPitch, line);  // the test shows the padding is left out
        for (int32_t y = 0; y < plane.nHeight; ++y) {
            for (size_t x = 0; x < line; ++x) {
                plane.pPlane[y * plane.nPitch + x] = value;
                expected.push_back(value++);
            }
        }
    }
}

TEST(FWVideoRender, AppendsEveryPictureWithoutItsPadding) {
    const std::string path = TempPath("pictures.raw");
    Bytes expected;
    {
        FWVideoRender render;
        FWVideoRenderParams params = Params(path, YUV420, 20, 6);
        ASSERT_EQ(render.Init(&params), UMC_OK);
        for (uint8_t start : {uint8_t{1}, uint8_t{100}}) {
            VideoData picture;
            ASSERT_EQ(render.LockInputBuffer(&picture), UMC_OK);
            Fill(picture, start, expected);
            picture.SetTime(start / 25.0);
            ASSERT_EQ(render.UnLockInputBuffer(&picture), UMC_OK);
        }
        // The player's end mark behind the last picture.
        VideoData mark;
        ASSERT_EQ(render.LockInputBuffer(&mark), UMC_OK);
        mark.SetTime(-1.0);
        mark.SetDataSize(0);
        ASSERT_EQ(render.UnLockInputBuffer(&mark), UMC_OK);
        EXPECT_EQ(render.Close(), UMC_OK);
    }
    ASSERT_EQ(expected.size(), 2u * (20 * 6 + 2 * 10 * 3));
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), expected);
    std::filesystem::remove(path);
}

TEST(FWVideoRender, RefusesAPathItCannotWrite) {
    for (const std::string& path : {std::string(), TempPath("missing-folder/pictures.raw")}) {
        FWVideoRender render;
        FWVideoRenderParams params = Params(path, RGB32, 16, 16);
        EXPECT_EQ(render.Init(&params), UMC_ERR_OPEN_FAILED) << path;
    }
    FWVideoRender render;
    VideoRenderParams other;
    EXPECT_EQ(render.Init(&other), UMC_ERR_NULL_PTR);
}

// A pipeline built anew for a stream that changed appends to what the one before wrote; a render
// not told to append starts the file anew.
TEST(FWVideoRender, AppendsToTheFileWhenToldAndStartsAnewOtherwise) {
    const std::string path = TempPath("appended.raw");
    auto write = [&](bool append, uint8_t start, Bytes& expected) {
        FWVideoRender render;
        FWVideoRenderParams params = Params(path, YUV420, 20, 6);
        params.m_bAppend = append;
        ASSERT_EQ(render.Init(&params), UMC_OK);
        VideoData picture;
        ASSERT_EQ(render.LockInputBuffer(&picture), UMC_OK);
        Fill(picture, start, expected);
        picture.SetTime(0.0);
        ASSERT_EQ(render.UnLockInputBuffer(&picture), UMC_OK);
        EXPECT_EQ(render.Close(), UMC_OK);
    };
    auto held = [&] {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    Bytes expected;
    write(false, 1, expected);
    write(true, 50, expected);
    EXPECT_EQ(held(), expected);
    Bytes fresh;
    write(false, 9, fresh);
    EXPECT_EQ(held(), fresh);
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace UMC
