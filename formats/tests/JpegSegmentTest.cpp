// The JPEG segment walk: where a picture ends, which segments it has, and what it says of bytes
// that end early or are no picture.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "ByteReader.h"
#include "JpegSegment.h"
#include "JpegStandardSegments.h"

namespace fmt::test {
namespace {

// SOI, APP0 whose payload holds an EOI-like pair, DHT, SOS with entropy-coded data holding a
// stuffed 0xFF00 and a restart marker, a restart marker between segments, then EOI.
const std::vector<uint8_t> kPicture = {
    0xFF, 0xD8,                                      // SOI
    0xFF, 0xE0, 0x00, 0x06, 0xFF, 0xD9, 0x00, 0x00,  // APP0
    0xFF, 0xC4, 0x00, 0x03, 0x00,                    // DHT
    0xFF, 0xFF, 0xDA, 0x00, 0x03, 0x01,              // fill byte, SOS at offset 16
    0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56,        // entropy-coded data
    0xFF, 0xD9,                                      // EOI
};

TEST(JpegSegment, WalksAPictureToItsEoi) {
    std::vector<uint8_t> bytes = kPicture;
    bytes.insert(bytes.end(), {0xFF, 0xD8, 0x00});  // what follows the picture is not read
    JpegImage image;
    ASSERT_EQ(WalkJpegImage(bytes, image), ParseStatus::Ok);
    EXPECT_EQ(image.length, kPicture.size());
    EXPECT_TRUE(image.hasApp0);
    EXPECT_TRUE(image.hasDht);
    EXPECT_TRUE(image.hasSos);
    EXPECT_EQ(image.sosOffset, 16u);

    // The segments in order, each from its last 0xFF through its header; the restart marker
    // inside the entropy-coded data is data, not a segment.
    std::vector<JpegMarkerSegment> seen;
    ASSERT_EQ(WalkJpegImage(bytes, image, [&](const JpegMarkerSegment& s) { seen.push_back(s); }),
              ParseStatus::Ok);
    ASSERT_EQ(seen.size(), 3u);
    const JpegMarkerSegment expected[] = {{kJpegAPP0, 2, 8}, {kJpegDHT, 10, 5}, {kJpegSOS, 16, 5}};
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].marker, expected[i].marker) << i;
        EXPECT_EQ(seen[i].offset, expected[i].offset) << i;
        EXPECT_EQ(seen[i].size, expected[i].size) << i;
    }
}

TEST(JpegSegment, APictureCutShortAnywhereNeedsMore) {
    for (size_t n = 0; n < kPicture.size(); ++n) {
        JpegImage image;
        EXPECT_EQ(WalkJpegImage(std::span(kPicture).first(n), image), ParseStatus::NeedMore) << n;
    }
}

TEST(JpegSegment, BrokenStructureIsInvalid) {
    struct Case {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;  // replace from `at`
    };
    const Case cases[] = {
        {"no SOI", 0, {0xFF, 0xD9}},
        {"a second SOI", 2, {0xFF, 0xD8}},
        {"marker 0x00", 2, {0xFF, 0x00}},
        {"length below 2", 2, {0xFF, 0xE0, 0x00, 0x01}},
        {"no marker after a segment", 10, {0x00}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = kPicture;
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<ptrdiff_t>(c.at));
        JpegImage image;
        EXPECT_EQ(WalkJpegImage(bytes, image), ParseStatus::Invalid) << c.what;
    }
}

// Both orders of the standard DHT segment: a whole segment of four tables whose counts match their
// symbols, the same tables in each, in the order each names.
TEST(JpegStandardSegments, BothTableOrdersCarryTheSameTables) {
    using Table = std::vector<uint8_t>;
    auto tablesOf = [](std::span<const uint8_t> segment, std::vector<uint8_t>& order) {
        std::map<uint8_t, Table> tables;
        ByteReader r(segment);
        EXPECT_EQ(r.u8(), kJpegMarkerPrefix);
        EXPECT_EQ(r.u8(), kJpegDHT);
        EXPECT_EQ(r.u16be(), segment.size() - 2);
        while (r.ok() && r.remaining() > 0) {
            const uint8_t classAndId = r.u8();
            const auto counts = r.take(16);
            size_t symbols = 0;
            for (uint8_t c : counts) symbols += c;
            const auto body = r.take(symbols);
            order.push_back(classAndId);
            tables[classAndId] = Table(counts.begin(), counts.end());
            tables[classAndId].insert(tables[classAndId].end(), body.begin(), body.end());
        }
        EXPECT_TRUE(r.ok());
        return tables;
    };
    std::vector<uint8_t> perComponent, perClass;
    const auto a = tablesOf(kStandardDhtSegmentPerComponent, perComponent);
    const auto b = tablesOf(kStandardDhtSegmentPerClass, perClass);
    EXPECT_EQ(perComponent, (std::vector<uint8_t>{0x00, 0x10, 0x01, 0x11}));
    EXPECT_EQ(perClass, (std::vector<uint8_t>{0x00, 0x01, 0x10, 0x11}));
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace fmt::test
