// The file-writer audio render: a WAVE file of every piece given, its sizes filled in at Close, the
// end mark left out; a path that cannot be written is refused at Init.
#include "FWAudioRender.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "AudioRenderFixture.h"
#include "FakeClock.h"
#include "Utf16.h"
#include "Watchdog.h"

namespace UMC {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

std::string TempPath(const char* name) {
    return (std::filesystem::path(::testing::TempDir()) / (std::to_string(::getpid()) + name)).string();
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t Le32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

struct WriterParams {
    explicit WriterParams(const std::string& path) {
        params.info = test::StreamInfo(2, 44100);
        params.m_FileName = plat::fromUtf8(path);
    }
    FWAudioRenderParams params;
};

TEST(FWAudioRenderThreaded, WritesEveryPieceAsAWaveFileWithItsSizes) {
    testsupport::Watchdog watchdog(60s);
    const std::string path = TempPath("sound.wav");
    plat::FakeClock clock(1000);
    const Bytes first = test::Ramp(300, 2), second = test::Ramp(500, 2, 301);
    {
        FWAudioRender render(clock);
        WriterParams p(path);
        ASSERT_EQ(render.Init(&p.params), UMC_OK);
        EXPECT_EQ(render.GetRenderType(), FW_AUDIO_RENDER);
        ASSERT_EQ(test::Feed(render, first, 0.0), UMC_OK);
        ASSERT_EQ(test::Feed(render, second, 300 / 44100.0), UMC_OK);
        // The player's end mark: a short silent piece that is no sound of the stream.
        AudioData last;
        ASSERT_EQ(render.LockInputBuffer(&last), UMC_OK);
        last.SetDataSize(4);
        ASSERT_EQ(render.UnLockInputBuffer(&last, UMC_ERR_END_OF_STREAM), UMC_OK);
        // Closed at once, before the render thread played it all: nothing given is lost.
        EXPECT_EQ(render.Close(), UMC_OK);
    }
    const Bytes file = ReadFile(path);
    const size_t data = first.size() + second.size();
    ASSERT_EQ(file.size(), 44 + data);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(Le32(file, 4), 36 + data);
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(file[22], 2);                 // channels
    EXPECT_EQ(Le32(file, 24), 44100u);      // sample rate
    EXPECT_EQ(Le32(file, 28), 44100u * 4);  // bytes a second
    EXPECT_EQ(file[34], 16);                // bits
    EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
    EXPECT_EQ(Le32(file, 40), data);
    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + 44));
    std::filesystem::remove(path);
}

TEST(FWAudioRenderThreaded, RefusesAPathItCannotWrite) {
    testsupport::Watchdog watchdog(60s);
    for (const std::string& path : {std::string(), TempPath("missing-folder/sound.wav")}) {
        FWAudioRender render;
        WriterParams p(path);
        EXPECT_EQ(render.Init(&p.params), UMC_ERR_OPEN_FAILED) << path;
        EXPECT_EQ(render.Close(), UMC_OK);
    }
    FWAudioRender render;
    test::RenderParams other;
    EXPECT_EQ(render.Init(&other.params), UMC_ERR_NULL_PTR);
}

// A render built anew for a stream that changed appends to the sound the one before wrote, the
// sizes covering both; sound of another format is not mixed into the file, yet the render is made
// (it plays as the pipeline's clock, writing nothing): the pictures of the stream go on.
TEST(FWAudioRenderThreaded, AppendsToASoundFileOfTheSameFormat) {
    testsupport::Watchdog watchdog(60s);
    const std::string path = TempPath("appended.wav");
    plat::FakeClock clock(1000);
    const Bytes first = test::Ramp(300, 2), second = test::Ramp(200, 2, 301);
    for (const auto& [piece, append] : {std::pair{&first, false}, std::pair{&second, true}}) {
        FWAudioRender render(clock);
        WriterParams p(path);
        p.params.m_bAppend = append;
        ASSERT_EQ(render.Init(&p.params), UMC_OK);
        ASSERT_EQ(test::Feed(render, *piece, 0.0), UMC_OK);
        EXPECT_EQ(render.Close(), UMC_OK);
    }
    Bytes file = ReadFile(path);
    const size_t data = first.size() + second.size();
    ASSERT_EQ(file.size(), 44 + data);
    EXPECT_EQ(Le32(file, 4), 36 + data);
    EXPECT_EQ(Le32(file, 40), data);
    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + 44));

    FWAudioRender other(clock);
    WriterParams mono(path);
    mono.params.info = test::StreamInfo(1, 44100);
    mono.params.m_bAppend = true;
    ASSERT_EQ(other.Init(&mono.params), UMC_OK);
    EXPECT_EQ(test::Feed(other, test::Ramp(100, 1), 0.0), UMC_OK);
    EXPECT_EQ(other.Close(), UMC_OK);
    file = ReadFile(path);
    EXPECT_EQ(file.size(), 44 + data);  // what was written stays
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace UMC
