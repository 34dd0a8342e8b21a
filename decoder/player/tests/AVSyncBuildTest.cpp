// The player's pipeline build, teardown, blue back, play-speed change and the control results,
// on the fake pipeline (no thread runs here).
#include <gtest/gtest.h>

#include "PlayerFixture.h"

namespace player::test {
namespace {

using Strings = std::vector<std::string>;

TEST(AVSyncBuild, BuildsTheStepsInOrderAndAnnouncesTheBuild) {
    PlayerFixture f;
    ASSERT_EQ(f.Init(), UMC::UMC_OK);
    EXPECT_EQ(f.journal.entries(),
              (Strings{"reader 5", "splitter " + std::to_string(kDvSystemType), "audio decoder",
                       "audio render 1", "post processing", "video decoder", "video render 7"}));
    EXPECT_EQ(f.EventCodes(), (std::vector<int32_t>{DECN_INIT_DONE}));
    EXPECT_TRUE(f.player->IsPipelineBuilt());
    EXPECT_FALSE(f.player->IsStopped());
    EXPECT_TRUE(f.player->HasSplitter());
    EXPECT_TRUE(f.player->HasAudioRender());
    EXPECT_TRUE(f.player->HasVideoRender());
    EXPECT_FLOAT_EQ(f.player->GetVolumeAtStart(), 0.8f);
    EXPECT_FLOAT_EQ(f.player->GetAudioVolume(), 0.8f);
}

// A build that fails at any step leaves nothing behind: no splitter (whose reading thread would
// outlive the rings), no render, no reader, and the player stays stopped.
TEST(AVSyncBuild, AFailedBuildTearsDownEverythingItCreated) {
    struct Case {
        const char* failAt;
        UMC::Status status;
        Strings deleted;  // in this order
        bool audioRenderFailedEvent;
    };
    const Case cases[] = {
        {"splitter", UMC::UMC_STRUCTURE_CHANGED, {"splitter stop", "splitter deleted"}, false},
        {"audio decoder", UMC::UMC_ERR_FAILED, {"splitter stop", "splitter deleted"}, false},
        {"audio render", UMC::UMC_ERR_FAILED, {"splitter stop", "splitter deleted"}, true},
        {"video decoder",
         UMC::UMC_ERR_UNSUPPORTED,
         {"splitter stop", "audio render stop", "audio render deleted", "splitter deleted"},
         false},
        {"video render",
         UMC::UMC_ERR_INIT,
         {"splitter stop", "audio render stop", "audio render deleted", "video decoder deleted",
          "splitter deleted"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failAt);
        PlayerFixture f;
        f.factories->failAt = c.failAt;
        f.factories->failStatus = c.status;
        EXPECT_EQ(f.Init(), c.status);
        Strings deleted;
        for (const std::string& e : f.journal.entries())
            if (e.find("deleted") != std::string::npos || e.find("stop") != std::string::npos)
                deleted.push_back(e);
        EXPECT_EQ(deleted, c.deleted);
        EXPECT_FALSE(f.player->HasSplitter());
        EXPECT_FALSE(f.player->HasAudioRender());
        EXPECT_FALSE(f.player->HasVideoRender());
        EXPECT_EQ(f.player->GetReader(), nullptr);
        EXPECT_FALSE(f.player->IsPipelineBuilt());
        EXPECT_TRUE(f.player->IsStopped());
        const std::vector<std::pair<int32_t, int32_t>> expected =
            c.audioRenderFailedEvent ? std::vector<std::pair<int32_t, int32_t>>{{DECN_AUDIO_RENDER_FAILED, 1}}
                                     : std::vector<std::pair<int32_t, int32_t>>{};
        EXPECT_EQ(f.Events(), expected);
    }
}

TEST(AVSyncBuild, UnsupportedSoundIsDroppedAndThePicturesPlay) {
    PlayerFixture f;
    f.factories->failAt = "audio decoder";
    f.factories->failStatus = UMC::UMC_ERR_INVALID_STREAM;
    ASSERT_EQ(f.Init(), UMC::UMC_OK);
    EXPECT_EQ(f.journal.count("enable 1 0"), 1u);
    EXPECT_EQ(f.journal.count("audio render 1"), 0u);
    EXPECT_FALSE(f.player->HasAudioRender());
    EXPECT_TRUE(f.player->HasVideoRender());
    EXPECT_EQ(f.EventCodes(), (std::vector<int32_t>{DECN_INIT_DONE}));
}

// "Built" and the announcement do not wait for a sound track: a silent stream previews too.
TEST(AVSyncBuild, AStreamWithoutSoundIsBuiltAndAnnounced) {
    PlayerFixture f({true, false, SmallVideo(), StereoPcm()});
    ASSERT_EQ(f.Init(), UMC::UMC_OK);
    EXPECT_TRUE(f.player->IsPipelineBuilt());
    EXPECT_FALSE(f.player->IsStopped());
    EXPECT_EQ(f.EventCodes(), (std::vector<int32_t>{DECN_INIT_DONE}));
}

TEST(AVSyncBuild, AStreamWithNothingToPlayIsRefused) {
    PlayerFixture f({false, false, SmallVideo(), StereoPcm()});
    EXPECT_EQ(f.Init(), UMC::UMC_ERR_INVALID_STREAM);
    EXPECT_FALSE(f.player->HasSplitter());
    EXPECT_TRUE(f.Events().empty());
}

TEST(AVSyncBuild, StreamModeNeedsItsRings) {
    PlayerFixture f;
    f.settings.ppStreamRing = nullptr;
    EXPECT_EQ(f.Init(), UMC::UMC_ERR_NULL_PTR);
    f.settings.ppStreamRing = &f.streamRing;
    const uint8_t pcm[4] = {};
    EXPECT_EQ(f.player->Init(f.window.handle(), kEventMessage, &f.settings, nullptr, pcm, 4, pcm, 4),
              UMC::UMC_ERR_NULL_PTR);  // sound apart from the pictures but no PCM ring
    EXPECT_TRUE(f.journal.entries().empty());
}

TEST(AVSyncBuild, TheNullClockFlagChoosesTheNullAudioRender) {
    PlayerFixture f;
    f.settings.PipelineFlags = 1;
    ASSERT_EQ(f.Init(), UMC::UMC_OK);
    EXPECT_EQ(f.journal.count("audio render 5"), 1u);
}

TEST(AVSyncBuild, ThePictureSizeAndRateTheTrackLacksComeFromTheDecoder) {
    UMC::VideoStreamInfo unknown = SmallVideo(0.0);
    unknown.Width = 0;
    FakeFactories::Shape shape{true, false, unknown, StereoPcm()};
    PlayerFixture f(shape);
    f.factories->decoderReports.Width = 720;
    f.factories->decoderReports.Height = 576;
    f.factories->decoderReports.FrameRate = 25.0;
    ASSERT_EQ(f.Init(), UMC::UMC_OK);
    EXPECT_EQ(f.player->GetPictureWidth(), 720);
    EXPECT_EQ(f.player->GetPictureHeight(), 8);  // the track's own height stays
    PlayerStat stat;
    f.player->GetStat(&stat);
    EXPECT_DOUBLE_EQ(stat.FrameRate, 25.0);
}

TEST(AVSyncControl, StopTearsDownAnnouncesAndLeavesBlueBackOn) {
    PlayerFixture f;
    ASSERT_EQ(f.Init(), UMC::UMC_OK);
    EXPECT_EQ(f.player->Stop(), UMC::UMC_OK);
    EXPECT_EQ(f.EventCodes(), (std::vector<int32_t>{DECN_INIT_DONE, DECN_STOPPED}));
    EXPECT_TRUE(f.player->IsStopped());
    EXPECT_FALSE(f.player->IsPipelineBuilt());
    EXPECT_FALSE(f.player->HasSplitter());
    EXPECT_TRUE(f.player->GetBlueBack());
    EXPECT_EQ(f.journal.count("splitter deleted"), 1u);
    // A second stop has nothing left to tear down and still answers.
    EXPECT_EQ(f.player->Stop(), UMC::UMC_OK);
    EXPECT_EQ(f.journal.count("splitter deleted"), 1u);
}

TEST(AVSyncControl, PauseResumeAndStepResults) {
    PlayerFixture f;
    // Before a build there is nothing to hold, step or switch.
    EXPECT_EQ(f.player->Step(), UMC::UMC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(f.player->Pause(), UMC::UMC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(f.player->SetBlueBack(true), 0);
    EXPECT_EQ(f.player->Start(0, 0, 0), UMC::UMC_ERR_NOT_INITIALIZED);
    EXPECT_FALSE(f.player->IsPlaying());
    ASSERT_EQ(f.Init(), UMC::UMC_OK);
    EXPECT_EQ(f.player->Step(), UMC::UMC_OK);
    // No audio thread: the pause holds the sync thread, the render is not paused.
    EXPECT_EQ(f.player->Pause(), UMC::UMC_OK);
    EXPECT_EQ(f.journal.count("audio pause"), 0u);
    f.factories->audioRenderMade->pauseResult = UMC::UMC_ERR_FAILED;
    EXPECT_EQ(f.player->Resume(), UMC::UMC_ERR_FAILED);
    f.factories->audioRenderMade->pauseResult = UMC::UMC_OK;
    EXPECT_EQ(f.player->Resume(), UMC::UMC_OK);
}

// Blue back changes when every render that exists took it; with none that refused.
TEST(AVSyncBlueBack, TruthTable) {
    struct Case {
        bool video, audio;
        UMC::Status videoResult, audioResult;
        int changed;
    };
    const Case cases[] = {
        {true, true, UMC::UMC_OK, UMC::UMC_OK, 1},
        {true, true, UMC::UMC_ERR_FAILED, UMC::UMC_OK, 0},
        {true, true, UMC::UMC_OK, UMC::UMC_ERR_FAILED, 0},
        {true, false, UMC::UMC_OK, UMC::UMC_OK, 1},  // no audio render: the picture alone decides
        {true, false, UMC::UMC_ERR_FAILED, UMC::UMC_OK, 0},
        {false, true, UMC::UMC_OK, UMC::UMC_OK, 1},
        {false, true, UMC::UMC_OK, UMC::UMC_ERR_FAILED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.video << c.audio << " " << c.videoResult << " " << c.audioResult);
        PlayerFixture f({c.video, c.audio, SmallVideo(), StereoPcm()});
        ASSERT_EQ(f.Init(), UMC::UMC_OK);
        if (f.factories->videoRenderMade) f.factories->videoRenderMade->blueBackResult = c.videoResult;
        if (f.factories->audioRenderMade) f.factories->audioRenderMade->blueBackResult = c.audioResult;
        EXPECT_EQ(f.player->SetBlueBack(true), c.changed);
        EXPECT_EQ(f.player->GetBlueBack(), c.changed == 1);
        EXPECT_EQ(f.player->SetBlueBack(c.changed == 1), 0);  // the state it has already
    }
}

// Blue back silences the sound; leaving it restores the volume chosen last, also one chosen while
// it was on (a mute or unmute in between is not undone).
TEST(AVSyncBlueBack, OffRestoresTheVolumeThatIsCurrent) {
    PlayerFixture f;
    ASSERT_EQ(f.Init(), UMC::UMC_OK);
    FakeAudioRender& render = *f.factories->audioRenderMade;
    ASSERT_EQ(f.player->SetBlueBack(true), 1);
    EXPECT_FLOAT_EQ(render.volume.load(), 0.0f);
    f.player->SetAudioVolume(0.0f);  // muted meanwhile
    EXPECT_FLOAT_EQ(render.volume.load(), 0.0f);
    ASSERT_EQ(f.player->SetBlueBack(false), 1);
    EXPECT_FLOAT_EQ(render.volume.load(), 0.0f);

    f.player->SetAudioVolume(0.5f);
    ASSERT_EQ(f.player->SetBlueBack(true), 1);
    f.player->SetAudioVolume(1.0f);  // unmuted meanwhile: still silent under blue back
    EXPECT_FLOAT_EQ(render.volume.load(), 0.0f);
    ASSERT_EQ(f.player->SetBlueBack(false), 1);
    EXPECT_FLOAT_EQ(render.volume.load(), 1.0f);
    EXPECT_FLOAT_EQ(f.player->GetAudioVolume(), 1.0f);
}

TEST(AVSyncRate, TheSoundRenderPlaysTheBaseRateTimesTheSpeed) {
    struct Case {
        int32_t renderKind;
        int32_t baseRate;
        double rate;
        int32_t expectedRate;
    };
    const Case cases[] = {
        {1, 48000, 1.5, 72000},     {1, 44100, 0.9, 39690}, {1, 32000, 1.00002, 32001},  // 32000.64 rounds up
        {1, 48000, 0.99999, 48000},  // 47999.52 to the nearest
        {5, 48000, 2.0, 48000},      // other renders keep the stream's rate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        UMC::AudioStreamInfo audio = StereoPcm();
        audio.SamplesPerSec = c.baseRate;
        PlayerFixture f({true, true, SmallVideo(), audio});
        f.settings.AudioRenderType = c.renderKind;
        ASSERT_EQ(f.Init(), UMC::UMC_OK);
        EXPECT_EQ(f.player->SetPlaybackRate(c.rate, &f.settings), UMC::UMC_OK);
        EXPECT_DOUBLE_EQ(f.player->GetRate(), c.rate);
        EXPECT_DOUBLE_EQ(f.factories->splitterMade->Info().m_dRate.load(), c.rate);
        EXPECT_EQ(f.factories->audioRenderMade->paramsRate.load(), c.expectedRate);
        // The waveOut render applies the speed itself.
        EXPECT_DOUBLE_EQ(f.factories->audioRenderMade->paramsSpeed.load(), c.rate);
        EXPECT_EQ(f.journal.count("audio resume"), 1u);  // parameters taken: the render plays on
    }
}

}  // namespace
}  // namespace player::test
