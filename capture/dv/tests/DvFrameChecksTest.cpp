#include "DvFrameAlignment.h"
#include "DvIntegrity.h"
#include "DvPlaySpeed.h"
#include "DvTestSupport.h"

namespace capture::test {
namespace {

using streamgen::DvSystem;

constexpr uint32_t kSeq = kDifSequenceBytes;
const DvFrameGeometry k525 = DvFrameGeometry::fromVideoSystem(0);
const DvFrameGeometry k625 = DvFrameGeometry::fromVideoSystem(1);

class DvFrameChecks : public DvAnalysisTest {};

TEST(DvFrameGeometryTest, FromVideoSystem) {
    EXPECT_EQ(k525.sequences, 10u);
    EXPECT_EQ(k525.blocks, 1500u);
    EXPECT_EQ(k525.bytes, 120'000u);
    EXPECT_EQ(k625.sequences, 12u);
    EXPECT_EQ(k625.blocks, 1800u);
    EXPECT_EQ(k625.bytes, 144'000u);
    const DvFrameGeometry unknown = DvFrameGeometry::fromVideoSystem(2);
    EXPECT_FALSE(unknown.valid());
    EXPECT_EQ(unknown.blocks, 0u);
    EXPECT_EQ(unknown.bytes, 0u);
}

TEST_F(DvFrameChecks, FrameStartFoundFromTheMiddleOfAFrame) {
    // Reading starts at the header of DIF sequence 3: the headers of sequences 3..9 are passed
    // over. Placed at each offset, the ring wraps between them and the next frame start, inside
    // it, or not at all.
    const auto frames = GenerateDv(DvOptions(DvSystem::System525_60, 2));
    const std::span<const uint8_t> fromSeq3 = std::span(frames).subspan(3 * kSeq);
    const uint32_t ringSize = 300'000;
    for (uint32_t place : {0u, ringSize - 5 * kSeq, ringSize - 7 * kSeq - 40, ringSize - 7 * kSeq}) {
        TestRing ring(ringSize);
        const uint32_t end = ring.put(place, fromSeq3);
        const auto start = FindDvFrameStart(ring.view, place, end, scratch);
        ASSERT_TRUE(start.has_value()) << place;
        EXPECT_EQ(*start, (place + 7 * kSeq) % ringSize) << place;
    }
}

TEST_F(DvFrameChecks, NoFrameStartWithoutSequenceZeroHeader) {
    const auto frames = GenerateDv(DvOptions(DvSystem::System625_50, 1));
    TestRing ring(200'000);
    const uint32_t end = ring.put(0, std::span(frames).subspan(kSeq));  // sequences 1..11
    EXPECT_FALSE(FindDvFrameStart(ring.view, 0, end, scratch).has_value());
    EXPECT_FALSE(FindDvFrameStart(ring.view, 0, 0, scratch).has_value());
}

TEST_F(DvFrameChecks, WholeFramesEndKeepsThePartialFrame) {
    const uint32_t ringSize = 1'000'000;
    TestRing ring(ringSize);
    // 2.5 frames from near the ring's end: 2 frames are handed on.
    const uint32_t read = ringSize - 100'000;
    const uint32_t end = (read + 2 * k625.bytes + k625.bytes / 2) % ringSize;
    EXPECT_EQ(DvWholeFramesEnd(ring.view, read, end, k625), (read + 2 * k625.bytes) % ringSize);
    EXPECT_EQ(DvWholeFramesEnd(ring.view, read, (read + 1000) % ringSize, k625), read);
    // Unknown geometry: no frame work, no bytes.
    EXPECT_EQ(DvWholeFramesEnd(ring.view, read, end, DvFrameGeometry{}), read);
}

struct ContinuityCase {
    const char* name;
    DvSystem system;
    DvFrameGeometry geometry;
    int dropSequence;  // -1: none
    bool expected;
};

class DvContinuity : public DvAnalysisTest, public ::testing::WithParamInterface<ContinuityCase> {};

TEST_P(DvContinuity, SequenceNumbering) {
    const ContinuityCase& c = GetParam();
    auto frames = GenerateDv(DvOptions(c.system, 3));
    if (c.dropSequence >= 0) {
        const auto at = frames.begin() + static_cast<ptrdiff_t>(c.dropSequence) * kSeq;
        frames.erase(at, at + kSeq);
    }
    // Linear, and across the ring's end inside a block.
    const uint32_t ringSize = 720'000;
    for (uint32_t start : {0u, ringSize - 150'040u}) {
        TestRing ring(ringSize);
        const uint32_t end = ring.put(start, frames);
        EXPECT_EQ(CheckDvContinuity(ring.view, start, end, c.geometry, scratch), c.expected) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, DvContinuity,
    ::testing::Values(ContinuityCase{"525 in order", DvSystem::System525_60, k525, -1, true},
                      ContinuityCase{"625 runs 0..11", DvSystem::System625_50, k625, -1, true},
                      ContinuityCase{"625 skips sequence 5", DvSystem::System625_50, k625, 5, false},
                      ContinuityCase{"525 skips sequence 13", DvSystem::System525_60, k525, 13, false},
                      ContinuityCase{"625 read as 525", DvSystem::System625_50, k525, -1, false},
                      ContinuityCase{"unknown geometry", DvSystem::System625_50, DvFrameGeometry{}, -1,
                                     false}),
    [](const auto& test) {
        std::string n = test.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST_F(DvFrameChecks, StrideOnAnotherBlockIsNotTested) {
    // Bytes that lost 80 bytes land every later stride on a non-header block: not tested, and
    // not a failure by itself.
    auto frames = GenerateDv(DvOptions(DvSystem::System525_60, 2));
    frames.erase(frames.begin() + 2 * kSeq + 400, frames.begin() + 2 * kSeq + 480);
    TestRing ring(300'000);
    const uint32_t end = ring.put(0, frames);
    EXPECT_TRUE(CheckDvContinuity(ring.view, 0, end, k525, scratch));
}

TEST_F(DvFrameChecks, FrameHeaderAtEveryFrameStart) {
    auto frames = GenerateDv(DvOptions(DvSystem::System625_50, 3));
    const uint32_t ringSize = 600'000;
    {
        TestRing ring(ringSize);
        const uint32_t end = ring.put(0, frames);
        EXPECT_TRUE(CheckDvFrameHeaders(ring.view, 0, end, k625));
        EXPECT_TRUE(CheckDvIntegrity(ring.view, 0, end, k625, scratch));
        EXPECT_FALSE(CheckDvFrameHeaders(ring.view, 0, end, DvFrameGeometry{}));
    }
    // Frame 2's header block keeps its section and sequence but not its arbitrary bits: the
    // numbering still passes, the header test does not.
    frames[2 * k625.bytes] = 0x10;
    TestRing ring(ringSize);
    uint32_t end = ring.put(0, frames);
    EXPECT_TRUE(CheckDvContinuity(ring.view, 0, end, k625, scratch));
    EXPECT_FALSE(CheckDvFrameHeaders(ring.view, 0, end, k625));
    EXPECT_FALSE(CheckDvIntegrity(ring.view, 0, end, k625, scratch));
    // Bytes that cross the ring's end get the numbering test only.
    const uint32_t read = ringSize - 100'000;
    end = ring.put(read, frames);
    EXPECT_FALSE(CheckDvFrameHeaders(ring.view, read, end, k625));
    EXPECT_TRUE(CheckDvIntegrity(ring.view, read, end, k625, scratch));
}

struct SpeedCase {
    uint8_t lastSpeed;
    bool abnormal;
};

class DvPlaySpeedTest : public DvAnalysisTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(DvPlaySpeedTest, LatestSourceControlPackDecides) {
    // The first frame plays at another speed; the last pack of the data decides.
    auto options = DvOptions(DvSystem::System625_50, 2);
    options.speed = GetParam().abnormal ? 0xE4 : 0x20;
    streamgen::DvJump jump;
    jump.frame = 1;
    jump.speed = GetParam().lastSpeed;
    options.jumps.push_back(jump);
    const auto frames = GenerateDv(options);
    for (uint32_t read : {0u, 200'000u}) {
        TestRing ring(300'000);
        const uint32_t end = ring.put(read, frames);
        EXPECT_EQ(CheckDvPlaySpeed(ring.view, read, end, scratch), GetParam().abnormal)
            << std::hex << int(GetParam().lastSpeed);
    }
}

INSTANTIATE_TEST_SUITE_P(Bytes, DvPlaySpeedTest,
                         ::testing::Values(SpeedCase{0xA0, false}, SpeedCase{0xFF, false},
                                           SpeedCase{0xF8, false},  // 525/60 normal play
                                           SpeedCase{0xE4, false},  // 625/50 normal play
                                           SpeedCase{0x20, true}, SpeedCase{0xC0, true},
                                           SpeedCase{0x80, true}));  // forward, still

TEST_F(DvFrameChecks, PlaySpeedWithoutSourceControlPack) {
    TestRing ring(2000);
    auto video = MakeBlock(fmt::DifSection::Video);
    uint32_t end = ring.put(0, video);
    end = ring.put(end, video);
    EXPECT_FALSE(CheckDvPlaySpeed(ring.view, 0, end, scratch));
    // The block at the read position itself is not looked at.
    auto control = MakeBlock(fmt::DifSection::Audio);
    PutPack(control, 3, {0x51, 0x3F, 0xCF, 0x20, 0xFF});
    end = ring.put(0, control);
    end = ring.put(end, video);
    EXPECT_FALSE(CheckDvPlaySpeed(ring.view, 0, end, scratch));
    EXPECT_TRUE(CheckDvPlaySpeed(ring.view, 1920, end, scratch));  // wraps onto it from before
}

}  // namespace
}  // namespace capture::test
