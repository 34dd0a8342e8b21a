// The preview as the program shows it: no image-bits callback, a window smaller than the picture
// (388x292 for 4:3, 411x292 for 16:9). Generated DV and HDV streams pushed through the decoder
// object reach the window scaled from the decoded planes.
#include <gtest/gtest.h>

#include <span>
#include <thread>
#include <vector>

#include "DecoderContext.h"
#include "DvStreamGenerator.h"
#include "MemoryPreviewSurface.h"
#include "PlayerTestValues.h"
#include "PreviewSurface.h"
#include "PushInPortions.h"
#include "RecordingWindow.h"
#include "SharedTypes.h"
#include "SignallingPreviewSurface.h"
#include "TsStreamGenerator.h"
#include "Watchdog.h"

namespace player::test {
namespace {

using namespace std::chrono_literals;

struct ProgramPreviewCase {
    const char* name;
    int kind;  // DecoderStreamType
    int32_t width;
    int32_t height;
    std::vector<uint8_t> (*stream)();
    size_t portion;  // bytes a push, about 200 ms or less, as the capture side pushes
};

std::vector<uint8_t> DvTape() {
    streamgen::DvStreamOptions options;
    options.system = fmt::DvSystem::System625_50;
    options.frames = 13;
    streamgen::DvStreamGenerator generator(options);
    std::vector<uint8_t> stream(generator.frameSize() * options.frames);
    for (int i = 0; i < options.frames; ++i)
        generator.nextFrame(
            std::span<uint8_t>(stream).subspan(i * generator.frameSize(), generator.frameSize()));
    return stream;
}

std::vector<uint8_t> HdvTape() {
    streamgen::TsStreamOptions options;
    options.gops = 2;
    return streamgen::TsStreamGenerator(options).generate();
}

class PreviewAtTheProgramsSize : public ::testing::TestWithParam<ProgramPreviewCase> {};

TEST_P(PreviewAtTheProgramsSize, ShowsThePicturesScaledFromTheDecodedPlanes) {
    testsupport::Watchdog watchdog(120s);
    constexpr uint32_t kFrames = 10;
    const ProgramPreviewCase c = GetParam();
    const std::vector<uint8_t> stream = c.stream();
    ASSERT_FALSE(stream.empty());

    plat::RecordingWindow notify;
    const auto preview = reinterpret_cast<WindowHandle>(uintptr_t{0x7A14});
    auto surface =
        std::make_shared<testsupport::SignallingPreviewSurface>(plat::Rect{0, 0, c.width, c.height});
    plat::registerPreviewSurface(preview, surface);
    plat::MemoryPreviewSurface::Picture shown;
    {
        decoder::DecoderContext context(std::make_unique<AVSync>(), plat::systemClock(), false);
        ASSERT_EQ(context.Create(notify.handle(), preview, kEventMessage, nullptr, 0, kSoundRender), 1);
        ASSERT_EQ(context.SetStreamType(c.kind, nullptr), 1);
        ASSERT_EQ(context.SetPreviewSize(0, 0, c.width, c.height), 1);
        ASSERT_TRUE(PushInPortions(context, stream, c.portion));
        ASSERT_EQ(context.GetStreamingInit(), 1);
        ASSERT_EQ(context.PlayStream(), 1);
        ASSERT_TRUE(surface->waitForPresents(kFrames));
        shown = surface->lastPicture();
        EXPECT_EQ(context.Stop(), 1);
        EXPECT_EQ(context.Destroy(), 1);
    }
    plat::unregisterPreviewSurface(preview);
    ASSERT_EQ(shown.width, c.width);
    ASSERT_EQ(shown.height, c.height);
    // The generators' pictures are colour bars over a grey ramp: most of the window is lit.
    size_t lit = 0;
    for (uint32_t pixel : shown.pixels) lit += (pixel & 0xFFFFFF) != 0;
    EXPECT_GT(lit, shown.pixels.size() / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, PreviewAtTheProgramsSize,
    ::testing::Values(ProgramPreviewCase{"Dv", DECODER_STREAM_DV, 388, 292, DvTape, 5 * 144000},
                      ProgramPreviewCase{"Hdv", DECODER_STREAM_MPEG2TS, 411, 292, HdvTape, 188 * 64}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace player::test
