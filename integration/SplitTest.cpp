// Splits through the whole chain: each file ends exactly where the next begins, at a frame start.
#include "CaptureChainTest.h"

namespace integration {
namespace {

using streamgen::DvSystem;

constexpr DvSystem SYSTEM = DvSystem::System625_50;

TEST_F(CaptureChainTest, ManualSplitContinuesInTheNamedFileAtTheNextFrame) {
    const auto source = dvStream(SYSTEM, 20);
    auto deck = addDevice("manual", SimKind::Dv, SimAvcRole::Deck, source);
    ASSERT_TRUE(open(deck));
    const std::string base = folder.file("take");
    ASSERT_TRUE(chain.session().record(u16(base)));
    ASSERT_TRUE(sendAndRecord(*deck, 8, 8));
    ASSERT_TRUE(chain.session().manualSplit(u16(base)));
    ASSERT_TRUE(sendAndRecord(*deck, 12, 20));
    ASSERT_TRUE(stopByUser());
    EXPECT_TRUE(
        inOrder({"text 32 " + base + ".dv", "text 44 " + base + "0000.dv", "status 35 12", "status 29 1"}));
    // Each file's close carries its own frames (the split's close may come after the next opening).
    EXPECT_TRUE(inOrder({"status 35 8", "status 35 12"}));
    const size_t cut = 8 * dvFrameSize(SYSTEM);
    EXPECT_EQ(fileBytes(base + ".dv"), part(source, 0, cut));
    EXPECT_EQ(fileBytes(base + "0000.dv"), part(source, cut, source.size()));
}

// Two takes of a tape joined where the recording date jumps by an hour: each take gets its file.
TEST_F(CaptureChainTest, AutomaticSplitSeparatesTakesAtTheRecordingDateJump) {
    const auto source = dvStream(SYSTEM, 24, 12);
    auto deck = addDevice("takes", SimKind::Dv, SimAvcRole::Deck, source);
    ASSERT_TRUE(open(deck));
    const std::string base = folder.file("take");
    ASSERT_TRUE(chain.session().recordAutoSplit(u16(base)));
    ASSERT_TRUE(sendAndRecord(*deck, 24, 24));
    ASSERT_TRUE(stopByUser());
    EXPECT_TRUE(inOrder({"text 32 " + base + "0000.dv", "text 44 " + base + "0001.dv", "status 29 1"}));
    const size_t cut = 12 * dvFrameSize(SYSTEM);
    EXPECT_EQ(fileBytes(base + "0000.dv"), part(source, 0, cut));
    EXPECT_EQ(fileBytes(base + "0001.dv"), part(source, cut, source.size()));
}

}  // namespace
}  // namespace integration
