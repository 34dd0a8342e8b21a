// Motion-JPEG pictures: the completion table with the exact bytes, the standard tables against
// the ones libavcodec's encoder writes, a completed picture decoded by the kit's Motion-JPEG
// decoder against libavcodec's decode of the whole picture, and the picture size search.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "AvHandles.h"
#include "ByteReader.h"
#include "JpegSegment.h"
#include "MjpegEncoder.h"
#include "MjpegPicture.h"
#include "VideoDecoders.h"

namespace UMC {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<std::span<const uint8_t>> parts) {
    Bytes out;
    for (std::span<const uint8_t> part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The pieces of a small picture; the APP0 is not the one the completion puts in.
const Bytes kSoi = {0xFF, 0xD8};
// Each segment has a length of 0x0004: two length bytes plus two payload bytes.
const Bytes kApp0 = {0xFF, 0xE0, 0x00, 0x04, 0xA1, 0xA2};
const Bytes kDqt = {0xFF, 0xDB, 0x00, 0x04, 0x11, 0x22};
const Bytes kDht = {0xFF, 0xC4, 0x00, 0x04, 0x33, 0x44};
const Bytes kSos = {0xFF, 0xDA, 0x00, 0x04, 0x55, 0x66};
const Bytes kSos2 = {0xFF, 0xDA, 0x00, 0x04, 0x57, 0x68};
// Scan data holding FF 00, a stuffed byte in the JPEG data and not a marker.
const Bytes kScan = {0x77, 0xFF, 0x00, 0x88, 0x99};
const Bytes kEoi = {0xFF, 0xD9};
// An Exif-like APP1 whose payload holds the codes of DHT, APP0 and SOS: none of them is a segment.
const Bytes kApp1 = {0xFF, 0xE1, 0x00, 0x0A, 0xFF, 0xC4, 0xFF, 0xE0, 0xFF, 0xDA, 0x00, 0x00};

// Fills `room` bytes with 0xEE and truncates to the size the completion returns. A refusal returns
// 0 and so shows up as an empty vector.
Bytes Completed(std::span<const uint8_t> picture, size_t room) {
    Bytes out(room, 0xEE);
    out.resize(CompleteMjpegPicture(picture, out));
    return out;
}

TEST(MjpegPictureCompletion, AddsWhatIsMissingAtItsPlace) {
    struct Case {
        const char* name;
        Bytes picture;
        Bytes expected;
    };
    // Going by these cases: a missing JFIF APP0 goes right after SOI, and a missing DHT goes right
    // before the last SOS, or right before EOI when there is no scan. In the damaged case, the
    // first two bytes come out as SOI and the last two as EOI, and the middle byte is kept.
    const Case cases[] = {
        {"app0 and dht: unchanged", Cat({kSoi, kApp0, kDqt, kDht, kSos, kScan, kEoi}),
         Cat({kSoi, kApp0, kDqt, kDht, kSos, kScan, kEoi})},
        {"neither", Cat({kSoi, kDqt, kSos, kScan, kEoi}),
         Cat({kSoi, kJfifApp0Segment, kDqt, kStandardHuffmanTableSegment, kSos, kScan, kEoi})},
        {"app0 only", Cat({kSoi, kApp0, kDqt, kSos, kScan, kEoi}),
         Cat({kSoi, kApp0, kDqt, kStandardHuffmanTableSegment, kSos, kScan, kEoi})},
        {"dht only", Cat({kSoi, kDqt, kDht, kSos, kScan, kEoi}),
         Cat({kSoi, kJfifApp0Segment, kDqt, kDht, kSos, kScan, kEoi})},
        {"app0, no dht, no scan", Cat({kSoi, kApp0, kDqt, kScan, kEoi}),
         Cat({kSoi, kApp0, kDqt, kScan, kStandardHuffmanTableSegment, kEoi})},
        {"nothing, no scan", Cat({kSoi, kDqt, kEoi}),
         Cat({kSoi, kJfifApp0Segment, kDqt, kStandardHuffmanTableSegment, kEoi})},
        {"two scans: tables before the last", Cat({kSoi, kApp0, kSos, kScan, kSos2, kScan, kEoi}),
         Cat({kSoi, kApp0, kSos, kScan, kStandardHuffmanTableSegment, kSos2, kScan, kEoi})},
        {"marker codes inside an APP1 payload", Cat({kSoi, kApp1, kDqt, kSos, kScan, kEoi}),
         Cat({kSoi, kJfifApp0Segment, kApp1, kDqt, kStandardHuffmanTableSegment, kSos, kScan, kEoi})},
        {"only the markers", Cat({kSoi, kEoi}),
         Cat({kSoi, kJfifApp0Segment, kStandardHuffmanTableSegment, kEoi})},
        {"damaged: a scan marker where the SOI ends", Bytes{0x97, 0xFF, 0xDA, 0xFF, 0x04},
         Cat({kSoi, kJfifApp0Segment, Bytes{0xDA}, kStandardHuffmanTableSegment, kEoi})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Completed(c.picture, c.expected.size() + 8), c.expected);
        // Exactly the room it needs is enough; one byte less is refused and nothing is written.
        EXPECT_EQ(Completed(c.picture, c.expected.size()), c.expected);
        // The too-small buffer is filled with 0xEE first; it must still be all 0xEE after the
        // refusal, so no partial write happens.
        Bytes tight(c.expected.size() - 1, 0xEE);
        EXPECT_EQ(CompleteMjpegPicture(c.picture, tight), 0u);
        EXPECT_EQ(tight, Bytes(c.expected.size() - 1, 0xEE));
    }
    // Three bytes: refused, however much room there is.
    const Bytes tooShort = {0xFF, 0xD8, 0xD9};
    EXPECT_TRUE(Completed(tooShort, 1000).empty());
}

// class/identifier -> counts and symbols, of every table in a DHT segment's body.
std::map<uint8_t, Bytes> TablesOf(std::span<const uint8_t> body) {
    std::map<uint8_t, Bytes> tables;
    fmt::ByteReader r(body);
    // 17 bytes is the least a table can take: its id and 16 counts.
    while (r.has(17)) {
        const uint8_t id = r.u8();
        const std::span<const uint8_t> counts = r.take(16);
        size_t symbols = 0;
        for (uint8_t n : counts) symbols += n;
        const std::span<const uint8_t> values = r.take(symbols);
        // A symbol list cut short by the end of the body is dropped, along with anything after it.
        if (r.failed()) break;
        tables[id] = Cat({counts, values});
    }
    return tables;
}

TEST(MjpegPictureCompletion, StandardTablesAreTheOnesOfTheEncoder) {
    const std::span<const uint8_t> segment(kStandardHuffmanTableSegment);
    // Marker FF C4, then length 0x01A2 = 418, which counts the two length bytes themselves.
    EXPECT_EQ(Bytes(segment.begin(), segment.begin() + 4), (Bytes{0xFF, 0xC4, 0x01, 0xA2}));
    const std::map<uint8_t, Bytes> ours = TablesOf(segment.subspan(4));
    ASSERT_EQ(ours.size(), 4u);
    std::vector<uint8_t> order;
    for (size_t at = 4; at < segment.size();) {  // DC 0, AC 0, DC 1, AC 1
        order.push_back(segment[at]);
        // ours.at(id) holds 16 counts plus the symbols, so 17 + size - 16 is one table's full
        // length (id, counts, symbols). This depends on the ids being unique.
        at += 17 + ours.at(segment[at]).size() - 16;
    }
    EXPECT_EQ(order, (std::vector<uint8_t>{0x00, 0x10, 0x01, 0x11}));

    streamgen::MjpegEncoder encoder(streamgen::MjpegOptions{64, 32, true, true, 4});
    ASSERT_TRUE(encoder.ok()) << encoder.error();
    const Bytes picture = encoder.encode();
    std::map<uint8_t, Bytes> theirs;
    fmt::JpegImage image;
    ASSERT_EQ(fmt::WalkJpegImage(picture, image,
                                 [&](const fmt::JpegMarkerSegment& s) {
                                     if (s.marker != fmt::kJpegDHT) return;
                                     // s.offset points at the marker: skipping 4 bytes passes the
                                     // marker and the length, and s.size - 4 is the body.
                                     const auto body =
                                         std::span<const uint8_t>(picture).subspan(s.offset + 4, s.size - 4);
                                     // std::map::merge keeps the entry already present when an id
                                     // comes again, so the first DHT holding an id wins.
                                     theirs.merge(TablesOf(body));
                                 }),
              fmt::ParseStatus::Ok);
    // Both sides must hold the same ids, each with identical counts and symbols.
    EXPECT_EQ(ours, theirs);
}

std::vector<Bytes> PlanesOf(const AVFrame& f) {
    std::vector<Bytes> planes;
    for (int i = 0; i < 3; ++i) {
        // Chroma planes are half width but full height; for 160 x 96 that is 80 x 96.
        const int width = i ? f.width / 2 : f.width;  // 4:2:2
        Bytes plane;
        for (int y = 0; y < f.height; ++y) {
            // Only `width` bytes are copied from each line, so any padding up to linesize is left
            // out of the comparison.
            const uint8_t* line = f.data[i] + static_cast<ptrdiff_t>(y) * f.linesize[i];
            plane.insert(plane.end(), line, line + width);
        }
        planes.push_back(plane);
    }
    return planes;
}

std::vector<Bytes> PlanesOf(const VideoData& v) {
    std::vector<Bytes> planes;
    for (int i = 0; i < v.GetNumPlanes(); ++i) {
        const VideoData::Plane& p = v.GetPlane(i);
        Bytes plane;
        for (int y = 0; y < p.nHeight; ++y) {
            const uint8_t* line = p.pPlane + p.nPitch * static_cast<size_t>(y);
            plane.insert(plane.end(), line, line + p.nWidth);
        }
        planes.push_back(plane);
    }
    return planes;
}

TEST(MjpegPictureCompletion, CompletedPictureDecodesLikeTheWholeOne) {
    streamgen::MjpegEncoder encoder(streamgen::MjpegOptions{160, 96, true, true, 3});
    ASSERT_TRUE(encoder.ok()) << encoder.error();
    const Bytes whole = encoder.encode();
    // The completion must add exactly kPictureCompletionBytes to this stripped picture, as the
    // size check below requires.
    const Bytes bare = streamgen::StripJpegSegments(whole, false, false);
    ASSERT_FALSE(bare.empty());
    Bytes completed = Completed(bare, bare.size() + kPictureCompletionBytes);
    ASSERT_EQ(completed.size(), bare.size() + kPictureCompletionBytes);

    // Reference: libavcodec decodes the unstripped picture.
    AvCodecContextPtr reference = OpenAvDecoder(AV_CODEC_ID_MJPEG, 1);
    ASSERT_TRUE(reference);
    AvPacketPtr packet(av_packet_alloc());
    // av_new_packet allocates the size plus padding; only `whole.size()` bytes are copied in.
    ASSERT_EQ(av_new_packet(packet.get(), static_cast<int>(whole.size())), 0);
    std::copy(whole.begin(), whole.end(), packet->data);
    ASSERT_EQ(avcodec_send_packet(reference.get(), packet.get()), 0);
    AvFramePtr frame(av_frame_alloc());
    ASSERT_EQ(avcodec_receive_frame(reference.get(), frame.get()), 0);

    MJPEGVideoDecoder decoder;
    VideoDecoderParams params;
    params.m_info.CodingType = MJPEG_VIDEO;
    ASSERT_EQ(decoder.Init(&params), UMC_OK);
    MediaData in;
    in.SetBufferPointer(completed.data(), completed.size());
    in.SetDataSize(completed.size());
    in.SetTime(0.0);
    VideoData out;
    ASSERT_EQ(decoder.GetFrame(&in, &out, kMatrixUnspecified), UMC_OK);
    EXPECT_EQ(out.GetColorFormat(), YUV422);
    // The kit's decode of the completed picture must match the reference byte for byte, plane by
    // plane, within each plane's width.
    EXPECT_EQ(PlanesOf(out), PlanesOf(*frame));
}

TEST(MjpegPictureSize, FirstBaselineHeaderAfterTheFirstStartOfImage) {
    constexpr size_t kLimit = kPictureSizeSearchBytes;
    struct Case {
        const char* name;
        std::vector<size_t> soi;
        std::vector<size_t> sof0;  // each with 480 lines of 720 samples
        size_t windowBytes;
        bool found;
    };
    const Case cases[] = {
        {"at the start", {0}, {20}, 288000, true},
        {"header just inside the search", {kLimit - 10}, {kLimit - 1}, 288000, true},
        {"start of image at the search's end", {kLimit}, {kLimit + 10}, 288000, false},
        {"header past the search", {100}, {kLimit}, 288000, false},
        {"header only before the start of image", {500}, {10}, 288000, false},
        {"no start of image", {}, {10}, 288000, false},
        {"no header", {0}, {}, 288000, false},
        {"window ends inside the header", {0}, {20}, 27, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window is built at least kLimit + 20 bytes long so that markers near kLimit fit,
        // then cut to windowBytes.
        Bytes window(std::max<size_t>(c.windowBytes, kLimit + 20), 0x00);
        for (size_t at : c.soi) window[at] = 0xFF, window[at + 1] = 0xD8;
        for (size_t at : c.sof0) {
            // Length 0x0011 = 17; precision 8; 0x01E0 = 480 lines and 0x02D0 = 720 samples, the
            // values checked below.
            const uint8_t header[] = {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x01, 0xE0, 0x02, 0xD0};
            std::copy(std::begin(header), std::end(header), window.begin() + static_cast<ptrdiff_t>(at));
        }
        // In the 27-byte case, the header at 20 keeps only 7 of its 9 bytes: the width is cut off,
        // so no size is found.
        window.resize(c.windowBytes);
        const std::optional<PictureSize> size = SearchBaselinePictureSize(window);
        // By these cases, a size is found only when the first SOI is before kLimit and a header
        // follows it, also starting before kLimit; a header only before the SOI does not count.
        ASSERT_EQ(size.has_value(), c.found);
        if (size) {
            EXPECT_EQ(size->width, 720);
            EXPECT_EQ(size->height, 480);
        }
    }
}

}  // namespace
}  // namespace UMC
