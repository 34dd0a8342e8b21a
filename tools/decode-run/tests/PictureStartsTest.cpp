// Where each picture of a pushed transport stream starts, on the clock of the push slots: at its
// video PES packet's place, so a picture rate that changes part-way is followed.
#include <gtest/gtest.h>

#include "SharedTypes.h"
#include "StreamPortions.h"
#include "TsFixtures.h"

namespace decoderun {
namespace {

using fmt::test::Bytes;

Bytes pesOf(uint8_t streamId, size_t size) {
    Bytes pes(size, 0x55);
    pes[0] = 0, pes[1] = 0, pes[2] = 1, pes[3] = streamId;
    return pes;
}

TEST(PictureStarts, TransportStreamPicturesStartAtTheirVideoPesPackets) {
    const Bytes big = fmt::test::PesPackets(0x100, pesOf(0xE0, 400));    // three packets
    const Bytes small = fmt::test::PesPackets(0x100, pesOf(0xE0, 100));  // one packet: a higher rate
    const Bytes sound = fmt::test::PesPackets(0x101, pesOf(0xC0, 100));
    const Bytes ts = fmt::test::Join({big, sound, big, small, small, sound, small});
    // Without clock references the stream goes at HDV's 25 Mbit/s.
    const double packetSeconds = 188.0 / (25'000'000 / 8.0);
    const std::vector<double> starts = pictureStarts(DECODER_STREAM_MPEG2TS, ts, {});
    const std::vector<size_t> packets = {0, 4, 7, 8, 10};
    ASSERT_EQ(starts.size(), packets.size());
    for (size_t i = 0; i < packets.size(); ++i)
        EXPECT_NEAR(starts[i], packets[i] * packetSeconds, 1e-12) << i;
}

}  // namespace
}  // namespace decoderun
