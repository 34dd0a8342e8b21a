// Recordings through the whole chain: what the device sent reaches the file byte for byte, and each
// way a recording ends (the user, the end of the tape, the device's removal, a full disk, a stream
// that stops) closes it with the notifications the program relies on.
#include <limits>

#include "CaptureChainTest.h"
#include "File.h"

namespace integration {
namespace {

using streamgen::DvSystem;

TEST_F(CaptureChainTest, DvRecordingHoldsEveryFrameTheDeckSent) {
    struct Case {
        const char* name;
        DvSystem system;
        int frames;
    };
    for (const Case c :
         {Case{"dv525", DvSystem::System525_60, 30}, Case{"dv625", DvSystem::System625_50, 25}}) {
        SCOPED_TRACE(c.name);
        const auto source = dvStream(c.system, c.frames);
        auto deck = addDevice(c.name, SimKind::Dv, SimAvcRole::Deck, source);
        ASSERT_TRUE(open(deck));
        const std::string path = folder.file(c.name);  // the engine adds ".dv"
        ASSERT_TRUE(chain.session().record(u16(path)));
        ASSERT_TRUE(sendAndRecord(*deck, c.frames, c.frames));
        ASSERT_TRUE(stopByUser());
        const std::string frames = std::to_string(c.frames);
        EXPECT_TRUE(
            inOrder({"text 32 " + path + ".dv", "status 25 0", "status 35 " + frames, "status 29 1"}));
        EXPECT_EQ(fileBytes(path + ".dv"), source);
        chain.close();
        chain.provider().removeDevice(deck);
    }
}

// The capture thread records only what it detected, so a poll that saw too little of the stream's
// start to detect it is left out; from there on nothing is lost. The camera's silence after its
// stream ends stops the recording (after 15 polls without data), which proves every byte was taken.
TEST_F(CaptureChainTest, HdvRecordingRunsUnbrokenToTheLastPacket) {
    struct Case {
        const char* name;
        const char* preset;
        streamgen::TsRegistration registration;
        uint64_t muxRate;
    };
    // 1080-line HDV carries "TSHV" auxiliary data, 720-line HDV "MTRM".
    for (const Case c : {Case{"hdv1080i", "1080i60", streamgen::TsRegistration::Tshv, 25'000'000},
                         Case{"hdv720p", "720p30", streamgen::TsRegistration::Mtrm, 19'700'000}}) {
        SCOPED_TRACE(c.name);
        streamgen::TsStreamOptions options;
        options.preset = c.preset;
        options.registration = c.registration;
        options.gops = 2;
        options.muxRate = c.muxRate;  // null packets up to the HDV rate, as the camcorder sends
        std::string error;
        const auto source = streamgen::TsStreamGenerator(options).generate(&error);
        ASSERT_FALSE(source.empty()) << error;
        auto camera = addDevice(c.name, SimKind::Hdv, SimAvcRole::Camera, source);
        ASSERT_TRUE(open(camera));
        const std::string path = folder.file(std::string(c.name) + ".m2t");
        ASSERT_TRUE(chain.session().record(u16(path)));
        camera->setStepped(false);  // the whole stream, as fast as it goes
        ASSERT_TRUE(waitFor("status 29 2"));
        EXPECT_TRUE(inOrder({"text 32 " + path, "status 25 1", "status 35 *", "status 29 2"}));

        const auto recorded = fileBytes(path);
        const auto offset = findSlice(source, recorded, 188);
        ASSERT_TRUE(offset) << recorded.size() << " bytes recorded that are not a slice of the source";
        EXPECT_EQ(*offset + recorded.size(), source.size());
        EXPECT_LT(*offset, source.size() / 2);
        const size_t pictures = countPesStarts(recorded, streamgen::TsPids::kVideo);
        EXPECT_NE(chain.find("status 35 " + std::to_string(pictures)), CaptureChain::npos)
            << "frames reported on closing differ from the " << pictures << " pictures recorded";
        chain.close();
        chain.provider().removeDevice(camera);
    }
}

TEST_F(CaptureChainTest, DeckStoppingAtTheEndOfItsTapeEndsTheRecording) {
    const auto source = dvStream(DvSystem::System625_50, 20);
    auto deck = addDevice("tape", SimKind::Dv, SimAvcRole::Deck, source);
    ASSERT_TRUE(open(deck));
    const std::string path = folder.file("tape.dv");
    ASSERT_TRUE(chain.session().record(u16(path)));
    ASSERT_TRUE(sendAndRecord(*deck, 20, 20));
    deck->setStepped(false);  // the deck plays on and runs off the end of the tape
    ASSERT_TRUE(waitFor("status 45 38"));
    EXPECT_TRUE(inOrder({"status 35 20", "status 29 0", "status 27 7", "status 45 38"}));
    EXPECT_EQ(fileBytes(path), source);
}

TEST_F(CaptureChainTest, RemovingTheDeviceClosesTheRecordingWithWhatItHad) {
    const auto source = dvStream(DvSystem::System525_60, 30);
    auto deck = addDevice("removed", SimKind::Dv, SimAvcRole::Deck, source, true);
    ASSERT_TRUE(open(deck));
    const std::string path = folder.file("removed.dv");
    ASSERT_TRUE(chain.session().record(u16(path)));
    ASSERT_TRUE(sendAndRecord(*deck, 10, 10));
    ASSERT_TRUE(chain.provider().removeDevice(deck));
    ASSERT_TRUE(waitFor("status 27 1"));
    EXPECT_TRUE(inOrder({"device 32772 " + plat::toUtf8(deck->devicePath()), "status 29 0", "status 27 1"}));
    EXPECT_FALSE(chain.session().stopRecording()) << "the recording should have ended with the device";
    EXPECT_EQ(fileBytes(path), part(source, 0, 10 * dvFrameSize(DvSystem::System525_60)));
}

TEST_F(CaptureChainTest, FreeSpaceAtTheLimitStopsTheRecordingAndDropsTheEmptyFile) {
    auto deck = addDevice("full", SimKind::Dv, SimAvcRole::Deck, dvStream(DvSystem::System625_50, 5));
    ASSERT_TRUE(open(deck, std::numeric_limits<uint64_t>::max()));
    const std::string path = folder.file("full.dv");
    ASSERT_TRUE(chain.session().record(u16(path)));
    ASSERT_TRUE(deck->step(5, STEP_TIMEOUT_MS));
    ASSERT_TRUE(waitFor("status 29 3"));
    EXPECT_TRUE(inOrder({"text 32 " + path, "status 31 *", "status 29 3"}));
    // A text is handled as it is sent, so it may overtake the posts that came before it.
    EXPECT_NE(chain.find("status 35 0"), CaptureChain::npos);
    EXPECT_NE(chain.find("text 33 " + path), CaptureChain::npos);
    EXPECT_FALSE(plat::fileExists(path));
}

}  // namespace
}  // namespace integration
