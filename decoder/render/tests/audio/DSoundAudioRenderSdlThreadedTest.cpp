#include "DSoundAudioRender.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "AudioRenderFixture.h"
#include "EnvScope.h"
#include "Watchdog.h"

namespace UMC {
namespace {

using namespace std::chrono_literals;

using testsupport::EnvScope;

TEST(DSoundAudioRenderSdl, NoSoundDeviceFailsInit) {
    testsupport::Watchdog watchdog(60s);
    EnvScope driver("SDL_AUDIODRIVER", "no-such-driver");
    DSoundAudioRender render;
    test::RenderParams rp;
    EXPECT_EQ(render.Init(&rp.params), UMC_ERR_FAILED);
    EXPECT_EQ(render.Close(), UMC_OK);
}

TEST(DSoundAudioRenderSdl, CounterRampPlaysThroughTheDiskDriverWithoutRepeatsOrGaps) {
    testsupport::Watchdog watchdog(120s);
    const std::string path = ::testing::TempDir() + "dsound_ramp_" + std::to_string(getpid()) + ".raw";
    std::remove(path.c_str());
    EnvScope driver("SDL_AUDIODRIVER", "disk");
    EnvScope file("SDL_DISKAUDIOFILE", path);
    // The file driver pulls a block (10.7 ms) every 20 ms: the writer keeps twice the margin of
    // real time, so a loaded machine does not starve the ring.
    EnvScope pace("SDL_DISKAUDIODELAY", "20");
    constexpr uint32_t kFrames = 24000;  // the ring (10240 frames) goes round more than twice
    constexpr uint32_t kPieceFrames = 2048;
    {
        DSoundAudioRender render;
        test::RenderParams rp;
        ASSERT_EQ(render.Init(&rp.params), UMC_OK);
        for (uint32_t f = 0; f < kFrames; f += kPieceFrames) {
            const uint32_t n = std::min(kPieceFrames, kFrames - f);
            ASSERT_EQ(test::Feed(render, test::Ramp(n, 2, 1 + f), f / 48000.0), UMC_OK);
        }
        ASSERT_EQ(render.UnLockInputBuffer(nullptr, UMC_ERR_END_OF_STREAM), UMC_OK);
        // Played out and drained: the render stops by itself.
        plat::Event poll;
        while (render.GetTime() != -1.0) poll.wait(5);
        render.Close();
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> s(raw.size() / 2);
    std::memcpy(s.data(), raw.data(), s.size() * 2);
    size_t first = 0;
    while (first < s.size() && s[first] == 0) ++first;
    ASSERT_LT(first, s.size()) << "nothing was played";
    ASSERT_EQ(first % 2, 0u);
    ASSERT_GE(s.size() - first, 2 * kFrames);
    for (uint32_t i = 0; i < kFrames; ++i) {
        const int16_t want = static_cast<int16_t>(1 + i);
        ASSERT_EQ(s[first + 2 * i], want) << "frame " << i;
        ASSERT_EQ(s[first + 2 * i + 1], want) << "frame " << i;
    }
    // After the ramp only the drain's silence: nothing played twice.
    for (size_t i = first + 2 * kFrames; i < s.size(); ++i) ASSERT_EQ(s[i], 0) << "sample " << i;
    std::remove(path.c_str());
}

}  // namespace
}  // namespace UMC
