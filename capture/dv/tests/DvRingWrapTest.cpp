// Every DV analysis gives the same result whether the bytes lie in one piece or wrap at the
// ring's end with a block straddling it.
#include "DisplayTimecode.h"
#include "DvFormatDetection.h"
#include "DvFrameAlignment.h"
#include "DvIntegrity.h"
#include "DvPlaySpeed.h"
#include "DvTestSupport.h"
#include "DvTimecode.h"

namespace capture::test {
namespace {

using streamgen::DvSystem;

struct Results {
    bool detected;
    Statuses posted;
    std::optional<uint32_t> frameStart;  // relative to the read position
    bool continuity;
    bool abnormalSpeed;
    PackedTimecode timecode;

    bool operator==(const Results&) const = default;
};

class DvRingWrap : public DvAnalysisTest {
protected:
    // Runs every analysis over the bytes placed at `place` in a ring of `ringSize`.
    Results analyse(std::span<const uint8_t> bytes, uint32_t ringSize, uint32_t place) {
        TestRing ring(ringSize);
        const uint32_t end = ring.put(place, bytes);
        format.reset();
        state.reset();
        found.clear();
        Results r;
        r.detected = DetectDvFormat(ring.view, place, end, format, state, found, scratch);
        r.posted = statuses();
        if (auto start = FindDvFrameStart(ring.view, place, end, scratch))
            r.frameStart = ring.view.distance(place, *start);
        r.continuity = CheckDvContinuity(ring.view, place, end, DvFrameGeometry::fromVideoSystem(1), scratch);
        r.abnormalSpeed = CheckDvPlaySpeed(ring.view, place, end, scratch);
        TimecodeStore store;
        store.unknown = 1;
        ReadDvTimecode(ring.view, place, end, store, scratch);
        r.timecode = GetDisplayTimecode(store);
        return r;
    }
};

TEST_F(DvRingWrap, StraddlingBlocksGiveTheLinearResult) {
    auto options = DvOptions(DvSystem::System625_50, 2);
    options.timecode = {12, 34, 56, 7};
    options.speed = 0x20;
    // Start in the middle of frame 0 so the frame start is found after the wrap.
    const auto frames = GenerateDv(options);
    const std::span<const uint8_t> bytes = std::span(frames).subspan(4 * kDifSequenceBytes);
    const uint32_t ringSize = static_cast<uint32_t>(bytes.size()) + 8'000;
    const Results linear = analyse(bytes, ringSize, 0);
    EXPECT_TRUE(linear.detected);
    EXPECT_EQ(linear.frameStart, 8 * kDifSequenceBytes);
    EXPECT_TRUE(linear.abnormalSpeed);
    EXPECT_EQ(linear.timecode, 0x12345607u);

    // The ring's end falls inside the subcode block with the time code, the VAUX block with the
    // packs, the audio blocks with the AAUX packs and the frame's header block.
    for (uint32_t inside :
         {1u * 80 + 10, 5u * 80 + 50, 54u * 80 + 5, 70u * 80 + 3, 8u * kDifSequenceBytes + 1}) {
        const uint32_t place = ringSize - inside;
        EXPECT_EQ(analyse(bytes, ringSize, place), linear) << "end falls " << inside << " bytes in";
    }
}

}  // namespace
}  // namespace capture::test
