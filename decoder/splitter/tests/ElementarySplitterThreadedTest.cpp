// The SMPTE 421M and AVS elementary-stream splitters on small hand-made streams of headers and
// pictures (no encoder here makes them): the probe's answer, the track and its sequence values,
// the pictures cut with the headers in front of them, the key entries and the times.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "AVSSplitter.h"
#include "ByteVectorReader.h"
#include "Smpte421MSplitter.h"
#include "SplitterTestSupport.h"
#include "Watchdog.h"

namespace UMC {
namespace {

using Bytes = std::vector<uint8_t>;

// Most-significant-bit-first fields into bytes.
class BitWriter {
public:
    // Appends the low `bits` bits of `value`, most significant first; a zero byte is added
    // whenever the bit count sits on a byte boundary, so a partly filled last byte ends in zero
    // bits. For example, put(3, 2) on an empty writer gives one byte 0xC0.
    BitWriter& put(uint32_t value, unsigned bits) {
        // `i` runs from bits - 1 down to 0; a width of 0 writes nothing and adds no byte.
        for (unsigned i = bits; i-- > 0;) {
            if (m_bit % 8 == 0) m_bytes.push_back(0);
            // The new byte starts at zero, so only the set bits need writing; 0x80 >> (m_bit % 8)
            // picks the next free bit of the last byte.
            if ((value >> i) & 1u) m_bytes.back() |= static_cast<uint8_t>(0x80 >> (m_bit % 8));
            ++m_bit;
        }
        return *this;
    }
    // Returns a copy, so the writer can keep taking fields afterwards.
    Bytes bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
    // Count of bits written so far; m_bytes always holds this count rounded up to whole bytes.
    size_t m_bit = 0;
};

// Builds one unit as both splitters see it here: the three bytes 00 00 01, the one-byte unit code,
// then the body unchanged.
Bytes Unit(uint8_t code, Bytes body) {
    Bytes unit = {0, 0, 1, code};
    unit.insert(unit.end(), body.begin(), body.end());
    return unit;
}

// Payload bytes that hold no start code.
Bytes Payload(size_t n, uint8_t seed) {
    Bytes b(n);
    // Every byte has its top bit set, so no payload has a zero byte and none can form 00 00 01 or
    // end a unit early. With seed 2, byte 0 is 0x82 and byte 1 is 0x83.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(0x80 | ((seed + i) & 0x7F));
    return b;
}

Bytes Join(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// When Init fails, only `init` is filled and every other field keeps its empty or default value.
struct Split {
    Status init;
    uint32_t trackType = 0;
    VideoStreamInfo info;
    Bytes decoderSpecific;
    std::vector<Bytes> samples;
    std::vector<int32_t> frameTypes;
    std::vector<double> times;
};

template <class SplitterClass>
Split SplitAll(const Bytes& stream) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    ByteVectorReader reader(stream, false);
    SplitterClass splitter;
    SplitterParams params;
    params.m_pDataReader = &reader;
    Split out;
    // On failure it returns at once, before GetInfo is called; the refusal test depends on this.
    out.init = splitter.Init(&params, nullptr, false);
    if (out.init != UMC_OK) return out;
    SplitterInfo* info = nullptr;
    splitter.GetInfo(&info);
    // EXPECT rather than ASSERT, so the next line still reads track 0 even when the count differs.
    EXPECT_EQ(info->m_nOfTracks, 1u);
    TrackInfo& track = *info->m_ppTrackInfo[0];
    out.trackType = track.m_Type;
    out.info = *track.GetVideoInfo();
    // The decoder-specific block is optional; without it the vector stays empty, and a test
    // comparing it against headers then fails.
    if (track.m_pDecSpecInfo) out.decoderSpecific = test::BytesOf(*track.m_pDecSpecInfo);
    EXPECT_EQ(splitter.Run(), UMC_OK);
    MediaData data;
    Status status;
    // Collects samples until NextSample gives any status other than UMC_OK. That status must then
    // be end of stream, so an error is not taken for a normal end.
    while ((status = test::NextSample(splitter, 0, data)) == UMC_OK) {
        out.samples.push_back(test::BytesOf(data));
        out.frameTypes.push_back(data.GetFrameType());
        out.times.push_back(data.GetTime());
    }
    EXPECT_EQ(status, UMC_ERR_END_OF_STREAM);
    splitter.Close();
    return out;
}

TEST(Smpte421MSplitter, PicturesWithTheirHeadersAndKeysAtEntryPoints) {
    // Advanced profile, 320 x 240 (MAX_CODED_WIDTH 159, MAX_CODED_HEIGHT 119), 30 pictures a
    // second (FRAMERATENR 3, FRAMERATEDR 1).
    const Bytes sequence = Unit(0x0F, BitWriter()
                                          .put(3, 2)
                                          .put(0, 3 + 2 + 3 + 5 + 1)
                                          .put(159, 12)
                                          .put(119, 12)
                                          .put(0, 6)
                                          .put(1, 1)   // DISPLAY_EXT
                                          .put(0, 28)  // display size
                                          .put(0, 1)   // ASPECT_RATIO_FLAG
                                          .put(1, 1)   // FRAMERATE_FLAG
                                          .put(0, 1)   // FRAMERATEIND
                                          .put(3, 8)
                                          .put(1, 4)
                                          .put(0x80, 8)
                                          .bytes());
    // Entry unit with 5 payload bytes; it comes twice in the stream, and each time it goes before
    // a group of pictures.
    const Bytes entry = Unit(0x0E, Payload(5, 1));
    const Bytes f0 = Unit(0x0D, Payload(40, 2)), f1 = Unit(0x0D, Payload(30, 3)),
                f2 = Unit(0x0D, Payload(20, 4));
    const Bytes userData = Unit(0x1D, Payload(6, 5)), f3 = Unit(0x0D, Payload(50, 6));
    // A 0x0D unit followed by a 0x0C unit makes one sample: the expected list below holds f4
    // whole.
    const Bytes f4 = Join({Unit(0x0D, Payload(10, 7)), Unit(0x0C, Payload(12, 8))});  // a frame of two fields
    // Order: sequence, entry, three pictures, a second entry with user data, then two more
    // pictures.
    const Bytes stream = Join({sequence, entry, f0, f1, f2, entry, userData, f3, f4});

    // The probe runs on its own reader, so the split below starts from a fresh reader at byte 0.
    ByteVectorReader probe(stream, false);
    EXPECT_EQ(Splitter::GetStreamType(&probe), SMPTE421M_STREAM);
    const Split s = SplitAll<Smpte421MSplitter>(stream);
    ASSERT_EQ(s.init, UMC_OK);
    EXPECT_EQ(s.trackType, TRACK_VC1);
    EXPECT_EQ(s.info.CodingType, VC1_VIDEO);
    EXPECT_EQ(s.info.Width, 320);
    EXPECT_EQ(s.info.Height, 240);
    EXPECT_DOUBLE_EQ(s.info.FrameRate, 30.0);
    // Decoder-specific info is everything before the first picture unit: the sequence unit
    // followed by the first entry unit.
    EXPECT_EQ(s.decoderSpecific, Join({sequence, entry}));
    // Header units go into the sample of the picture that follows them. The first sample starts
    // with the sequence and entry, and the fourth with the second entry and the user data. Joined
    // together, the samples give back the whole stream.
    EXPECT_EQ(s.samples,
              (std::vector<Bytes>{Join({sequence, entry, f0}), f1, f2, Join({entry, userData, f3}), f4}));
    EXPECT_EQ(s.frameTypes, (std::vector<int32_t>{I_PICTURE, P_PICTURE, P_PICTURE, I_PICTURE, P_PICTURE}));
    // Each time is the sample index divided by the frame rate: sample 3 is at 3 / 30 = 0.1 s.
    EXPECT_DOUBLE_EQ(s.times[3], 3 / 30.0);
}

// Profile 0x20, level 0x40, progressive, 320 x 240, 4:2:0, 8 bits, 4:3, 25 pictures a second:
// headers and four pictures.
struct SmallAvs {
    Bytes sequence, extension, user, i0, p1, p2, i3;
    Bytes Stream() const { return Join({sequence, extension, user, i0, p1, p2, i3}); }
};

SmallAvs MakeSmallAvs() {
    SmallAvs a;
    // Field widths in order: 8, 8, 1, 14, 14, 2, 3, 4, 4, then 16 one bits. That is 74 bits, which
    // BitWriter pads to 10 body bytes.
    a.sequence = Unit(0xB0, BitWriter()
                                .put(0x20, 8)
                                .put(0x40, 8)
                                .put(1, 1)
                                .put(320, 14)
                                .put(240, 14)
                                .put(1, 2)
                                .put(1, 3)
                                .put(2, 4)
                                .put(3, 4)
                                .put(0xFFFF, 16)
                                .bytes());
    a.extension = Unit(0xB5, Payload(4, 1));
    a.user = Unit(0xB2, Payload(3, 2));
    // One picture sample: a 0xB3 unit followed by two units with codes 0x00 and 0x01.
    a.i0 = Join({Unit(0xB3, Payload(6, 3)), Unit(0x00, Payload(30, 4)), Unit(0x01, Payload(30, 5))});
    a.p1 = Join({Unit(0xB6, Payload(5, 6)), Unit(0x00, Payload(20, 7))});
    a.p2 = Join({Unit(0xB6, Payload(5, 8)), Unit(0x00, Payload(22, 9))});
    // The last picture ends with a 0xB1 unit with an empty body, which the test expects to stay
    // inside i3's sample.
    a.i3 = Join({Unit(0xB3, Payload(6, 10)), Unit(0x00, Payload(25, 11)), Unit(0xB1, {})});
    return a;
}

TEST(AVSSplitter, PicturesWithTheirSlicesAndKeysAtIntraPictures) {
    const SmallAvs a = MakeSmallAvs();
    // The names are bound to a's fields, so the expected values below come from the same bytes the
    // stream was built from.
    const auto& [sequence, extension, user, i0, p1, p2, i3] = a;
    const Bytes stream = a.Stream();

    ByteVectorReader probe(stream, false);
    EXPECT_EQ(Splitter::GetStreamType(&probe), AVS_STREAM);
    const Split s = SplitAll<AVSSplitter>(stream);
    ASSERT_EQ(s.init, UMC_OK);
    EXPECT_EQ(s.trackType, TRACK_AVS);
    EXPECT_EQ(s.info.CodingType, AVS_VIDEO);
    EXPECT_EQ(s.info.Width, 320);
    EXPECT_EQ(s.info.Height, 240);
    EXPECT_DOUBLE_EQ(s.info.FrameRate, 25.0);
    // As with the other splitter, the decoder-specific info is the header units before the first
    // picture.
    EXPECT_EQ(s.decoderSpecific, Join({sequence, extension, user}));
    EXPECT_EQ(s.samples, (std::vector<Bytes>{Join({sequence, extension, user, i0}), p1, p2, i3}));
    EXPECT_EQ(s.frameTypes, (std::vector<int32_t>{I_PICTURE, P_PICTURE, P_PICTURE, I_PICTURE}));
    // Sample 2 is at 2 / 25 = 0.08 s.
    EXPECT_DOUBLE_EQ(s.times[2], 2 / 25.0);
}

// The index-driven reading tells the track's consumer of each sample it delivers and of its end,
// and a stop lets a waiting consumer go: the player's threads wait for this news. The waits' bounds
// lie far beyond the watchdog's.
TEST(ElementarySplitters, TheReadingTellsItsConsumerOfEachSampleAndOfTheEnd) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    const Bytes stream = MakeSmallAvs().Stream();
    ByteVectorReader reader(stream, false);
    AVSSplitter splitter;
    SplitterParams params;
    params.m_pDataReader = &reader;
    ASSERT_EQ(splitter.Init(&params, nullptr, false), UMC_OK);
    ASSERT_EQ(splitter.Run(), UMC_OK);
    MediaData data;
    size_t samples = 0;
    Status status;
    // UMC_ERR_NOT_ENOUGH_DATA means no sample is ready yet: the loop waits for news and asks
    // again. Any other status except end of stream must be UMC_OK and counts as one sample.
    while ((status = splitter.GetNextData(&data, 0)) != UMC_ERR_END_OF_STREAM) {
        if (status == UMC_ERR_NOT_ENOUGH_DATA) {
            ASSERT_EQ(splitter.WaitForSample(0, 600'000), UMC_OK);
        } else {
            ASSERT_EQ(status, UMC_OK);
            ++samples;
        }
    }
    // The stream holds four pictures, i0 to i3.
    EXPECT_EQ(samples, 4u);

    (void)splitter.WaitForSample(0, 0);  // news left from the end
    Status waited = UMC_ERR_FAILED;
    // `waited` starts at UMC_ERR_FAILED, so a thread that never returns from the wait cannot pass
    // the check below.
    std::thread consumer([&] { waited = splitter.WaitForSample(0, 600'000); });
    EXPECT_EQ(splitter.Stop(), UMC_OK);
    // Joining before the check makes the thread's write to `waited` visible here.
    consumer.join();
    EXPECT_EQ(waited, UMC_OK);
    splitter.Close();
}

TEST(ElementarySplitters, AStreamWithoutPicturesIsRefused) {
    // Header units with no picture unit: the AVS splitter must refuse in Init.
    const Bytes headersOnly = Join({Unit(0xB0, Payload(8, 1)), Unit(0xB2, Payload(4, 2))});
    EXPECT_EQ(SplitAll<AVSSplitter>(headersOnly).init, UMC_ERR_FAILED);
    // 100 bytes with no start code at all, then an empty stream: both must be refused by Init.
    EXPECT_EQ(SplitAll<Smpte421MSplitter>(Payload(100, 3)).init, UMC_ERR_FAILED);
    EXPECT_EQ(SplitAll<Smpte421MSplitter>(Bytes{}).init, UMC_ERR_FAILED);
}

}  // namespace
}  // namespace UMC
