// Where a live DV preview starts: the newest frames of the capture side's pre-roll, so that it is
// not seconds behind the time code from its first picture.
#include <gtest/gtest.h>

#include <vector>

#include "DecoderContext.h"
#include "DvFixture.h"
#include "FakeClock.h"
#include "FakePlayer.h"
#include "LiveStart.h"
#include "PlaySpeedAdaptation.h"
#include "TsPacket.h"

namespace decoder::test {
namespace {

TEST(LiveStartTest, DvKeepsItsNewestWholeFramesOfAboutOnePush) {
    const UMC::test::DvFixture dv625 = UMC::test::MakeDv(fmt::DvSystem::System625_50, 12);
    const UMC::test::DvFixture dv525 = UMC::test::MakeDv(fmt::DvSystem::System525_60, 12);
    std::vector<uint8_t> withPartialTail = dv625.bytes;
    withPartialTail.resize(withPartialTail.size() - 1000);
    std::vector<uint8_t> mixed(dv625.bytes.begin(), dv625.bytes.begin() + 144'000);
    mixed.insert(mixed.end(), dv525.bytes.begin(), dv525.bytes.begin() + 11 * 120'000);
    const std::span<const uint8_t> from625(dv625.bytes);
    const struct {
        const char* name;
        int32_t systemType;
        std::span<const uint8_t> chunk;
        size_t offset;
    } cases[] = {
        {"625/50: five frames of 40 ms", kSystemTypeDv, from625, 7 * 144'000},
        {"525/60: six frames of 33 ms", kSystemTypeDv, dv525.bytes, 6 * 120'000},
        {"a partial frame at the end stays", kSystemTypeDv, withPartialTail, 6 * 144'000},
        {"no more than it keeps", kSystemTypeDv, from625.first(5 * 144'000), 0},
        {"not starting on a frame", kSystemTypeDv, from625.subspan(80), 0},
        {"frames of another system further on", kSystemTypeDv, mixed, 0},
        {"transport stream", kSystemTypeMpeg2Ts, from625, 0},
        {"Motion-JPEG", kSystemTypeMjpeg, from625, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(LiveStartOf(c.systemType, c.chunk).offset, c.offset) << c.name;
}

// Transport stream packets as a test lays them out: a PCR at a time in 27 MHz ticks, PAT, PMT, a
// video packet that begins a sequence header, any other video packet, a video PES header whose DTS
// is a time in 90 kHz ticks (its PTS 100 ms later), and a packet whose sync byte is wrong.
enum class Ts { Clock, Pat, Pmt, Sequence, Video, Stamp, Broken };
struct TsItem {
    TsItem(Ts k, uint64_t clock = 0) : kind(k), pcr(clock) {}  // NOLINT: a bare kind is an item
    Ts kind;
    uint64_t pcr;  // Clock and Stamp only
};

void PutPesTime(uint8_t* at, uint8_t prefix, uint64_t ticks) {
    at[0] = static_cast<uint8_t>(prefix << 4 | (ticks >> 29 & 0x0E) | 1);
    at[1] = static_cast<uint8_t>(ticks >> 22);
    at[2] = static_cast<uint8_t>((ticks >> 14 & 0xFE) | 1);
    at[3] = static_cast<uint8_t>(ticks >> 7);
    at[4] = static_cast<uint8_t>((ticks << 1 & 0xFE) | 1);
}

std::vector<uint8_t> TsPackets(std::initializer_list<TsItem> items) {
    std::vector<uint8_t> bytes;
    for (const TsItem& item : items) {
        std::vector<uint8_t> packet(188, 0xFF);
        const uint16_t pid = item.kind == Ts::Pat ? 0 : item.kind == Ts::Pmt ? 0x100 : 0x810;
        const bool start = item.kind == Ts::Pat || item.kind == Ts::Pmt || item.kind == Ts::Sequence ||
                           item.kind == Ts::Stamp;
        packet[0] = item.kind == Ts::Broken ? 0x00 : 0x47;
        packet[1] = static_cast<uint8_t>((start ? 0x40 : 0) | pid >> 8);
        packet[2] = static_cast<uint8_t>(pid);
        packet[3] = 0x10;  // payload only
        if (item.kind == Ts::Clock) {
            packet[3] = 0x20;  // adaptation field only
            packet[4] = 183;
            packet[5] = 0x10;  // PCR_flag
            const uint64_t base = item.pcr / 300, extension = item.pcr % 300;
            packet[6] = static_cast<uint8_t>(base >> 25);
            packet[7] = static_cast<uint8_t>(base >> 17);
            packet[8] = static_cast<uint8_t>(base >> 9);
            packet[9] = static_cast<uint8_t>(base >> 1);
            packet[10] = static_cast<uint8_t>((base & 1) << 7 | 0x7E | extension >> 8);
            packet[11] = static_cast<uint8_t>(extension);
        }
        if (item.kind == Ts::Sequence) {
            const uint8_t pes[] = {0, 0, 1, 0xE0, 0, 0, 0x80, 0, 0, 0, 0, 1, 0xB3};
            std::copy(std::begin(pes), std::end(pes), packet.begin() + 4);
        }
        if (item.kind == Ts::Stamp) {
            const uint8_t pes[] = {0, 0, 1, 0xE0, 0, 0, 0x80, 0xC0, 10};
            std::copy(std::begin(pes), std::end(pes), packet.begin() + 4);
            PutPesTime(&packet[13], 3, item.pcr + 9000);
            PutPesTime(&packet[18], 1, item.pcr);
        }
        bytes.insert(bytes.end(), packet.begin(), packet.end());
    }
    return bytes;
}

constexpr uint64_t kMs = 27'000;  // PCR ticks

TEST(LiveStartTest, TransportStreamStartsAtItsNewestGroupOfPicturesOfAtLeastOnePush) {
    using enum Ts;
    const uint64_t wrap = fmt::kPcrModulus;
    std::vector<uint8_t> partial = TsPackets({{Clock, 0}, Pat, Pmt, Sequence, {Clock, 900 * kMs}});
    partial.resize(partial.size() - 100);
    // Groups of pictures that begin at 0 and at 100 ms, and a last PCR at `end`.
    const auto twoGroupsUntil = [](uint64_t end) {
        return TsPackets(
            {{Clock, 0}, Pat, Pmt, Sequence, Video, {Clock, 100 * kMs}, Pat, Pmt, Sequence, {Clock, end}});
    };
    const struct {
        const char* name;
        std::vector<uint8_t> chunk;
        size_t packet;  // where the preview starts
    } cases[] = {
        {"the newer group is 200 ms old", twoGroupsUntil(300 * kMs), 6},
        {"the newer group is 150 ms old", twoGroupsUntil(250 * kMs), 1},
        {"across the clock's wrap",
         TsPackets(
             {{Clock, 0}, Pat, Pmt, Sequence, {Clock, wrap - 50 * kMs}, Pat, Sequence, {Clock, 150 * kMs}}),
         5},
        {"a PAT after the last sequence header",
         TsPackets({{Clock, 0}, Pat, Pmt, Sequence, Video, Pat, Pmt, {Clock, 900 * kMs}}), 1},
        {"no PAT before a sequence header",
         TsPackets({{Clock, 0}, Sequence, Pat, Pmt, Video, {Clock, 900 * kMs}}), 0},
        {"no PCR", TsPackets({Pat, Pmt, Sequence, Video, Pat, Pmt, Sequence, Video}), 0},
        {"a broken packet",
         TsPackets({{Clock, 0}, Pat, Pmt, Sequence, Broken, Pat, Sequence, {Clock, 900 * kMs}}), 0},
        {"a partial packet at the end", partial, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LiveStartOf(kSystemTypeMpeg2Ts, c.chunk).offset, c.packet * 188) << c.name;
}

// A group of pictures is decoded from its start but shown from about one push before the last PCR:
// from the first time stamp sent after the PCR that lies kLiveStartNs or less before it.
TEST(LiveStartTest, TransportStreamShowsFromTheFirstTimeStampOfItsNewestPush) {
    using enum Ts;
    constexpr uint64_t kPes = 90;  // PES ticks a millisecond
    // A group of pictures sent from PCR 0 (packets 1 to 4), then `rest`.
    const auto groupThen = [](std::initializer_list<TsItem> rest) {
        std::vector<uint8_t> bytes = TsPackets({{Clock, 0}, Pat, Pmt, Sequence, {Stamp, 300 * kPes}});
        const std::vector<uint8_t> more = TsPackets(rest);
        bytes.insert(bytes.end(), more.begin(), more.end());
        return bytes;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> chunk;
        size_t packet;
        double showFrom;
    } cases[] = {
        {"a group 600 ms old",
         groupThen({{Clock, 300 * kMs},
                    {Stamp, 600 * kPes},
                    {Clock, 400 * kMs},
                    {Stamp, 700 * kPes},
                    Video,
                    {Clock, 600 * kMs}}),
         1, 0.7},
        {"no time stamp after that PCR", groupThen({{Clock, 400 * kMs}, Video, {Clock, 600 * kMs}}), 1, -1.0},
        {"a group less than half a push older",
         groupThen({{Clock, 50 * kMs}, {Stamp, 400 * kPes}, Video, {Clock, 230 * kMs}}), 1, -1.0},
        {"no group old enough", groupThen({{Clock, 100 * kMs}}), 0, -1.0},
    };
    for (const auto& c : cases) {
        const LiveStart start = LiveStartOf(kSystemTypeMpeg2Ts, c.chunk);
        EXPECT_EQ(start.offset, c.packet * 188) << c.name;
        EXPECT_NEAR(start.showFrom, c.showFrom, 1e-9) << c.name;
    }
    EXPECT_EQ(LiveStartOf(kSystemTypeDv, UMC::test::MakeDv(fmt::DvSystem::System625_50, 12).bytes).showFrom,
              -1.0);
}

// The first transport-stream push has the player show from the time its live start chose; bytes
// that waited for more keep it.
TEST(LiveStartTest, FirstTransportStreamPushTellsThePlayerWhereToShowFrom) {
    using enum Ts;
    plat::FakeClock clock;
    auto owned = std::make_unique<FakePlayer>();
    FakePlayer& player = *owned;
    DecoderContext context(std::move(owned), clock, false);
    context.Create(nullptr, nullptr, 0x8003, nullptr, 0, 1);
    context.SetStreamType(1, nullptr);
    const std::vector<uint8_t> chunk = TsPackets(
        {{Clock, 0}, Pat, Pmt, Sequence, {Clock, 400 * kMs}, {Stamp, 45000}, Video, {Clock, 600 * kMs}});
    ASSERT_EQ(context.SetStream(chunk.data(), static_cast<int>(chunk.size()), nullptr, 0), 1);
    ASSERT_EQ(player.inits, 1);
    EXPECT_NEAR(player.GetLiveShowFrom(), 0.5, 1e-9);
    EXPECT_EQ(context.StreamRing()->GetAvailable(), chunk.size() - 188);
}

// The first push (the pre-roll) builds the pipeline from its newest frames; later pushes go in
// whole.
TEST(LiveStartTest, FirstDvPushBuildsFromItsNewestFramesOnly) {
    plat::FakeClock clock;
    auto owned = std::make_unique<FakePlayer>();
    FakePlayer& player = *owned;
    DecoderContext context(std::move(owned), clock, false);
    context.Create(nullptr, nullptr, 0x8003, nullptr, 0, 1);
    const UMC::test::DvFixture dv = UMC::test::MakeDv(fmt::DvSystem::System625_50, 20);
    context.SetStreamType(2, nullptr);
    ASSERT_EQ(context.SetStream(dv.bytes.data(), static_cast<int>(dv.bytes.size()), nullptr, 0), 1);
    ASSERT_EQ(player.inits, 1);
    const std::vector<uint8_t> next(dv.bytes.begin(), dv.bytes.begin() + 144'000);
    ASSERT_EQ(context.SetStream(next.data(), static_cast<int>(next.size()), nullptr, 0), 1);

    std::vector<uint8_t> expected(dv.bytes.end() - 5 * 144'000, dv.bytes.end());
    expected.insert(expected.end(), next.begin(), next.end());
    EXPECT_EQ(context.StreamRing()->GetAvailable(), expected.size());
    std::vector<uint8_t> ring(expected.size());
    uint32_t length = static_cast<uint32_t>(ring.size());
    ASSERT_TRUE(context.StreamRing()->ReadWhole(ring.data(), &length));
    EXPECT_EQ(length, expected.size());
    EXPECT_TRUE(ring == expected);
}

}  // namespace
}  // namespace decoder::test
