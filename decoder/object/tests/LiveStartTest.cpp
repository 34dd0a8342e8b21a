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
    for (const auto& c : cases) EXPECT_EQ(LiveStartOffset(c.systemType, c.chunk), c.offset) << c.name;
}

// Transport stream packets as a test lays them out: a PCR at a time in 27 MHz ticks, PAT, PMT, a
// video packet that begins a sequence header, any other video packet, and a packet whose sync byte
// is wrong.
enum class Ts { Clock, Pat, Pmt, Sequence, Video, Broken };
struct TsItem {
    TsItem(Ts k, uint64_t clock = 0) : kind(k), pcr(clock) {}  // NOLINT: a bare kind is an item
    Ts kind;
    uint64_t pcr;  // Clock only
};

std::vector<uint8_t> TsPackets(std::initializer_list<TsItem> items) {
    std::vector<uint8_t> bytes;
    for (const TsItem& item : items) {
        std::vector<uint8_t> packet(188, 0xFF);
        const uint16_t pid = item.kind == Ts::Pat ? 0 : item.kind == Ts::Pmt ? 0x100 : 0x810;
        const bool start = item.kind == Ts::Pat || item.kind == Ts::Pmt || item.kind == Ts::Sequence;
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
        EXPECT_EQ(LiveStartOffset(kSystemTypeMpeg2Ts, c.chunk), c.packet * 188) << c.name;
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
