#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "../../render/tests/audio/AudioRenderFixture.h"
#include "DSoundAudioRender.h"
#include "EnvScope.h"
#include "FWAudioRender.h"
#include "File.h"
#include "NULLAudioRender.h"
#include "PipelineFactories.h"
#include "PipelineKinds.h"
#include "Utf16.h"
#include "Watchdog.h"
#include "WinMMAudioRender.h"

namespace UMC {
namespace {

using namespace std::chrono_literals;

using testsupport::EnvScope;

// The pointer starts out holding a render, which every call must delete (the sanitizer sees a leak).
struct PipelineSelectionAudioRender : ::testing::Test {
    testsupport::Watchdog watchdog{60s};
    EnvScope driver{"SDL_AUDIODRIVER", "dummy"};
    plat::RecordingWindow window;
    WindowContext context;
    AudioRender* render = new NULLAudioRender();

    PipelineSelectionAudioRender() { context.m_hWnd = window.handle(); }
    ~PipelineSelectionAudioRender() override { delete render; }
};

TEST_F(PipelineSelectionAudioRender, EachKindGivesItsRender) {
    struct Case {
        int32_t kind;
        const ClassKey* made;  // null: no render
        Status status;
    };
    const Case cases[] = {
        {DSOUND_AUDIO_RENDER, DSoundAudioRender::StaticClassKey(), UMC_OK},
        {WINMM_AUDIO_RENDER, WinMMAudioRender::StaticClassKey(), UMC_OK},
        {NULL_AUDIO_RENDER, NULLAudioRender::StaticClassKey(), UMC_OK},
        {0, NULLAudioRender::StaticClassKey(), UMC_OK},
        {3, NULLAudioRender::StaticClassKey(), UMC_OK},
        {-1, NULLAudioRender::StaticClassKey(), UMC_OK},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CreateAudioRender(test::StreamInfo(), &context, c.kind, u"out.pcm", &render), c.status)
            << c.kind;
        if (!c.made) {
            EXPECT_EQ(render, nullptr) << c.kind;
            continue;
        }
        ASSERT_NE(render, nullptr) << c.kind;
        EXPECT_TRUE(render->IsKindOf(c.made)) << c.kind;
    }
}

TEST_F(PipelineSelectionAudioRender, FileWriterWritesItsFileAndNeedsOne) {
    const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "fw-audio.wav";
    EXPECT_EQ(CreateAudioRender(test::StreamInfo(), &context, FW_AUDIO_RENDER, plat::fromUtf8(path).c_str(),
                                &render),
              UMC_OK);
    ASSERT_NE(render, nullptr);
    EXPECT_TRUE(render->IsKindOf(FWAudioRender::StaticClassKey()));
    EXPECT_TRUE(plat::fileExists(path));
    delete render;
    render = nullptr;
    plat::deleteFile(path);
    // Without a file the render cannot be made: an Init failure.
    EXPECT_EQ(CreateAudioRender(test::StreamInfo(), &context, FW_AUDIO_RENDER, nullptr, &render),
              UMC_ERR_FAILED);
    EXPECT_EQ(render, nullptr);
}

// A pipeline built anew appends only to the sound file a render made for these files opened: the
// first writer of a stream that gained its sound starts the file anew, whatever an older session
// left in it; the one after it goes on with what it wrote.
TEST_F(PipelineSelectionAudioRender, FileWriterAppendsOnlyToAFileItOpened) {
    const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "fw-append.wav";
    const std::u16string name = plat::fromUtf8(path);
    const std::vector<uint8_t> older = test::Ramp(300, 2), first = test::Ramp(200, 2, 301),
                               second = test::Ramp(100, 2, 501);
    auto write = [&](WindowContext& writers, const std::vector<uint8_t>& piece) {
        ASSERT_EQ(CreateAudioRender(test::StreamInfo(), &writers, FW_AUDIO_RENDER, name.c_str(), &render),
                  UMC_OK);
        ASSERT_EQ(test::Feed(*render, piece, 0.0), UMC_OK);
        EXPECT_EQ(render->Close(), UMC_OK);
    };
    WindowContext olderSession;
    write(olderSession, older);
    context.m_bAppendToFiles = true;  // a rebuild, the torn-down pipeline without sound
    write(context, first);
    EXPECT_TRUE(context.m_bAudioFileOpened);
    write(context, second);
    plat::File file;
    ASSERT_TRUE(file.open(path, plat::File::Mode::Read));
    EXPECT_EQ(file.size().value_or(0), 44 + first.size() + second.size());
    std::vector<uint8_t> held(first.size() + second.size());
    ASSERT_TRUE(file.seek(44));
    ASSERT_EQ(file.read(held.data(), held.size()), held.size());
    std::vector<uint8_t> expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(held, expected);
    plat::deleteFile(path);
}

TEST_F(PipelineSelectionAudioRender, NullRenderStartsAtTimeZero) {
    ASSERT_EQ(CreateAudioRender(test::StreamInfo(), &context, NULL_AUDIO_RENDER, nullptr, &render), UMC_OK);
    EXPECT_EQ(render->GetTime(), 0.0);  // paused until its first piece
}

TEST_F(PipelineSelectionAudioRender, SoundRenderGetsTheStreamInformation) {
    // Audio frames of 1024 samples, 6 channels of 16 bits: as many as hold half a second at 48 kHz
    // (24), since the ring waits for half its length before it plays.
    ASSERT_EQ(CreateAudioRender(test::StreamInfo(6), &context, DSOUND_AUDIO_RENDER, nullptr, &render),
              UMC_OK);
    auto* sound = KitCast<DSoundAudioRender>(render);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetSoundBuffer().GetBufferSize(), 24u * 1024 * 6 * 2);
    EXPECT_EQ(sound->Close(), UMC_OK);
}

TEST_F(PipelineSelectionAudioRender, FailedInitLeavesNoRender) {
    struct Case {
        std::string name;
        int32_t kind;
        AudioStreamInfo info;
        bool withContext;
        const char* audioDriver;
    };
    const Case cases[] = {
        {"no sound device", DSOUND_AUDIO_RENDER, test::StreamInfo(), true, "no-such-driver"},
        {"no wave output", WINMM_AUDIO_RENDER, test::StreamInfo(), true, "no-such-driver"},
        {"no window context", DSOUND_AUDIO_RENDER, test::StreamInfo(), false, "dummy"},
        {"no channels", NULL_AUDIO_RENDER, test::StreamInfo(0), true, "dummy"},
    };
    for (const Case& c : cases) {
        EnvScope caseDriver("SDL_AUDIODRIVER", c.audioDriver);
        if (!render) render = new NULLAudioRender();
        EXPECT_EQ(CreateAudioRender(c.info, c.withContext ? &context : nullptr, c.kind, nullptr, &render),
                  UMC_ERR_FAILED)
            << c.name;
        EXPECT_EQ(render, nullptr) << c.name;
    }
}

}  // namespace
}  // namespace UMC
