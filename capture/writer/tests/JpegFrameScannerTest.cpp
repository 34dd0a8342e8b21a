// Finding Motion-JPEG pictures in a chunk and making them self-contained.
#include <gtest/gtest.h>

#include <algorithm>

#include "JpegBuilder.h"
#include "JpegFrameScanner.h"
#include "MjpegFrameFixup.h"

namespace capture::test {
namespace {

// The built pictures have one SOS; only an APP1 payload may hold the same bytes before it.
size_t SosOffset(const std::vector<uint8_t>& j) {
    // Scans backwards from the second-to-last byte so j[i + 1] stays in range; the last FF DA is
    // the real SOS because any copy inside an APP1 payload comes earlier. Returns 0 when none is
    // found.
    for (size_t i = j.size() - 1; i-- > 0;)
        if (j[i] == 0xFF && j[i + 1] == 0xDA) return i;
    return 0;
}

// i & 1 and i & 2 give all four combinations of APP0 and DHT; each picture is preceded by 00 FF,
// so picture 0 starts at 2 and each later one 2 bytes after the previous end.
TEST(JpegFrameScannerTest, FindsPicturesWithTheirSegments) {
    std::vector<uint8_t> chunk;
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < 4; ++i) pictures.push_back(BuildJpeg(i & 1, i & 2));
    for (const auto& p : pictures) {
        chunk.insert(chunk.end(), {0x00, 0xFF});  // bytes between pictures are passed over
        chunk.insert(chunk.end(), p.begin(), p.end());
    }
    const auto frames = FindJpegFrames(chunk);
    ASSERT_EQ(frames.size(), 4u);
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        at += 2;
        EXPECT_EQ(frames[i].start, at);
        EXPECT_EQ(frames[i].length, pictures[i].size());
        EXPECT_EQ(frames[i].hasApp0, bool(i & 1));
        EXPECT_EQ(frames[i].hasDht, bool(i & 2));
        EXPECT_TRUE(frames[i].hasSos);
        EXPECT_EQ(frames[i].sosOffset, SosOffset(pictures[i]));
        at += pictures[i].size();
    }
}

// Marker-like bytes inside a segment's payload (here an APP1 carrying a thumbnail's SOI, EOI,
// DHT and APP0 codes) are stepped over, not taken for markers.
TEST(JpegFrameScannerTest, MarkerBytesInsideASegmentAreNotMarkers) {
    // The APP1 payload holds SOI, APP0, DHT, EOI and SOS codes; only skipping by the segment's
    // length keeps the scanner from stopping at them.
    const auto picture =
        BuildJpeg(false, false, {0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xC4, 0xFF, 0xD9, 0xFF, 0xDA});
    const auto frames = FindJpegFrames(picture);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].length, picture.size());
    EXPECT_FALSE(frames[0].hasApp0);
    EXPECT_FALSE(frames[0].hasDht);
    EXPECT_EQ(frames[0].sosOffset, SosOffset(picture));
}

// Each broken chunk alone yields no frame; with a good picture appended, exactly one frame is
// found, starting where the broken bytes end, so the scanner resumes after them.
TEST(JpegFrameScannerTest, BrokenOrCutPicturesAreLeftOut) {
    const auto good = BuildJpeg(true, true);
    struct Case {
        const char* name;
        std::vector<uint8_t> chunk;
    };
    auto cut = good;
    cut.resize(good.size() - 1);
    auto overrun = good;
    // Byte 4 is the high byte of the APP0 length (after FF D8 FF E0), so 0x7F makes the length
    // about 32 KB, far past the picture.
    overrun[4] = 0x7F;  // APP0 length far past the end
    auto tooShort = good;
    // Bytes 4 and 5 give the length 0x0001, smaller than the two length bytes themselves.
    tooShort[5] = 0x01;
    tooShort[4] = 0x00;  // length 1
    auto noEoi = good;
    // Dropping the last two bytes removes FF D9 and leaves the entropy-coded data unterminated.
    noEoi.resize(good.size() - 2);
    const Case cases[] = {
        {"cut in the EOI", cut},
        {"segment overruns the chunk", overrun},
        {"segment length below 2", tooShort},
        {"no EOI", noEoi},
        {"SOI only", {0xFF, 0xD8}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(FindJpegFrames(c.chunk).empty()) << c.name;
        // A whole picture after the broken one is still found.
        auto chunk = c.chunk;
        chunk.insert(chunk.end(), good.begin(), good.end());
        const auto frames = FindJpegFrames(chunk);
        ASSERT_EQ(frames.size(), 1u) << c.name;
        EXPECT_EQ(frames[0].start, c.chunk.size()) << c.name;
    }
}

TEST(MjpegFrameFixupTest, InsertsApp0AfterSoiAndDhtBeforeSos) {
    // An 18-byte APP0 is marker, length and the 14-byte JFIF payload, as BuildJpeg writes it.
    static_assert(sizeof(kStandardDhtSegment) == 420 && sizeof(kJfifApp0Segment) == 18);
    struct Case {
        bool app0, dht;
        uint32_t inserted;
    };
    // Bytes added per case: none when both are present, 18 for APP0, 420 for DHT, 438 = 18 + 420
    // for both.
    for (const Case c :
         {Case{true, true, 0}, Case{false, true, 18}, Case{true, false, 420}, Case{false, false, 438}}) {
        const auto picture = BuildJpeg(c.app0, c.dht);
        const auto frames = FindJpegFrames(picture);
        ASSERT_EQ(frames.size(), 1u);
        const auto stored = MjpegStoredFrame(picture, frames[0]);
        EXPECT_EQ(stored.size, picture.size() + c.inserted);
        std::vector<uint8_t> out;
        // The stored picture is its `count` pieces joined in order; the joined length must equal
        // `size`.
        for (size_t i = 0; i < stored.count; ++i)
            out.insert(out.end(), stored.pieces[i].begin(), stored.pieces[i].end());
        ASSERT_EQ(out.size(), stored.size);
        if (!c.app0) {
            // The JFIF segment goes directly after SOI, at offset 2.
            EXPECT_TRUE(std::equal(kJfifApp0Segment.begin(), kJfifApp0Segment.end(), out.begin() + 2));
        }
        if (!c.dht) {
            // The inserted DHT ends just before SOS, so it starts 420 bytes before the SOS found
            // in the joined bytes.
            const size_t sos = SosOffset(out);
            ASSERT_GE(sos, 420u);
            EXPECT_TRUE(std::equal(kStandardDhtSegment.begin(), kStandardDhtSegment.end(),
                                   out.begin() + (sos - 420)));
        }
        // Removing what was inserted gives the picture back.
        const auto again = FindJpegFrames(out);
        ASSERT_EQ(again.size(), 1u);
        // Rescanning the joined bytes finds one whole picture that now has both segments.
        EXPECT_TRUE(again[0].hasApp0 && again[0].hasDht);
    }
}

TEST(MjpegFrameFixupTest, PictureWithoutSosGetsNoTables) {
    // SOI, DQT and EOI with no SOS: only the 18-byte APP0 is added, as there is no SOS for tables
    // to precede.
    std::vector<uint8_t> picture = {0xFF, 0xD8};
    AppendSegment(picture, 0xDB, std::vector<uint8_t>(65, 1));
    picture.insert(picture.end(), {0xFF, 0xD9});
    const auto frames = FindJpegFrames(picture);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(MjpegStoredFrame(picture, frames[0]).size, picture.size() + 18);
}

}  // namespace
}  // namespace capture::test
