// The declared format of a pushed picture stream: its limits, and the PCM chunk of each picture
// period (whole sample frames that add up to the declared rate).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "DeclaredStreamFormat.h"
#include "PicturePcmPeriod.h"

namespace UMC {
namespace {

// Builds a valid description with a fixed 720×480 picture. Only the frame rate varies per case,
// along with the sound, which defaults to 48000 Hz 16-bit stereo.
StreamDescription Description(double frameRate, int32_t rate = 48000, int32_t bits = 16,
                              int32_t channels = 2) {
    StreamDescription d;
    d.Valid = 1;
    d.Width = 720;
    d.Height = 480;
    d.SamplesPerSec = rate;
    d.BitsPerSample = bits;
    d.Channels = channels;
    d.FrameRate = frameRate;
    return d;
}

TEST(DeclaredStreamFormat, RefusesWhatCannotSizeABuffer) {
    struct Case {
        const char* name;
        StreamDescription description;
        bool accepted;
    };
    const Case cases[] = {
        {"29.97", Description(29.97), true},
        {"one picture a second", Description(1.0), true},
        {"frame rate 0", Description(0.0), false},
        {"frame rate below one", Description(0.5), false},
        {"negative frame rate", Description(-25.0), false},
        {"frame rate NaN", Description(std::numeric_limits<double>::quiet_NaN()), false},
        {"frame rate infinite", Description(std::numeric_limits<double>::infinity()), false},
        {"no sample rate", Description(25.0, 0), false},
        {"12-bit samples", Description(25.0, 48000, 12), false},
        {"no bits", Description(25.0, 48000, 0), false},
        {"24-bit samples", Description(25.0, 48000, 24), true},
        {"no channels", Description(25.0, 48000, 16, 0), false},
    };
    // SCOPED_TRACE names the failing case, and has_value() reduces the check's result to accepted
    // or refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckDeclaredStreamFormat(c.description, "test").has_value(), c.accepted);
    }
}

// Commits each chunk as soon as it is drawn, as a reader whose every read succeeds would, and
// returns the chunk sizes in bytes.
std::vector<uint32_t> Chunks(PicturePcmPeriod& period, size_t n) {
    std::vector<uint32_t> lengths;
    for (size_t i = 0; i < n; ++i) {
        const PicturePcmPeriod::Chunk chunk = period.Next();
        period.Commit(chunk);
        lengths.push_back(chunk.bytes);
    }
    return lengths;
}

TEST(PicturePcmPeriod, ChunksAddUpToTheDeclaredRate) {
    struct Case {
        const char* name;
        double frameRate;
        int32_t rate;
        uint32_t frameBytes;
        std::vector<uint32_t> first;
        uint32_t maxBytes;
    };
    // For 29.97 at 48000 Hz, D = 1601.6016 sample frames: floor(D) = 1601 gives 6404 bytes,
    // floor(2D) − floor(D) = 1602 gives 6408, and so on. MaxBytes is one frame above floor(D): at
    // 25 pictures D = 1920 exactly, so 1921 × 4 = 7684 even though every chunk is 7680.
    const Case cases[] = {
        {"29.97, 16-bit stereo", 29.97, 48000, 4, {6404, 6408, 6404, 6408, 6408}, 6408},
        {"25, 16-bit stereo", 25.0, 48000, 4, {7680, 7680, 7680}, 7684},
        // Whole sample frames of 2 bytes: a base rounded to 4 bytes would fall 1.2 bytes short
        // every picture and the sound would lag ever more.
        {"29.97, 8-bit stereo", 29.97, 48000, 2, {3202, 3204, 3202, 3204, 3204}, 3204},
        {"2 pictures a second", 2.0, 48000, 4, {96000, 96000}, 96004},
        {"29.97, 24-bit stereo", 29.97, 44100, 6, {8826, 8826, 8832, 8826, 8832}, 8832},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The format stays 16-bit stereo in every case. The sample frame size is the constructor's
        // second argument, so the 8-bit and 24-bit cases differ only there.
        DeclaredStreamFormat format{c.frameRate, c.rate, 16, 2};
        PicturePcmPeriod period(format, c.frameBytes);
        EXPECT_EQ(period.MaxBytes(), c.maxBytes);
        // Over 3000 chunks, a base rounded to a coarser size would drift by many frames, which the
        // total check below would catch.
        const std::vector<uint32_t> lengths = Chunks(period, 3000);
        EXPECT_EQ(std::vector<uint32_t>(lengths.begin(), lengths.begin() + c.first.size()), c.first);
        // Chunk k holds the sample frames between floor(k D) and floor((k + 1) D).
        const double perPicture = c.rate / c.frameRate;
        uint64_t total = 0;
        for (size_t k = 0; k < lengths.size(); ++k) {
            EXPECT_EQ(lengths[k] % c.frameBytes, 0u);
            EXPECT_LE(lengths[k], period.MaxBytes());
            total += lengths[k];
        }
        const double exact = perPicture * static_cast<double>(lengths.size()) * c.frameBytes;
        // The chunks sum to floor(N·D) whole frames, so the total lies within one sample frame of
        // the exact byte count.
        EXPECT_LE(std::fabs(static_cast<double>(total) - exact), c.frameBytes);
    }
}

TEST(PicturePcmPeriod, OnlyAChunkThatWasReadMovesTheAccumulator) {
    PicturePcmPeriod period(DeclaredStreamFormat{29.97, 48000, 16, 2}, 4);
    const PicturePcmPeriod::Chunk first = period.Next();
    // Next without Commit leaves the accumulator where it was.
    EXPECT_EQ(period.Next().bytes, first.bytes);  // a failed read asks again for the same
    period.Commit(first);
    EXPECT_EQ(period.Next().bytes, 6408u);
    // The second chunk's 1602 frames are one above floor(D) = 1601, which shows as one extra
    // frame.
    EXPECT_EQ(period.Next().extraFrames, 1u);
}

}  // namespace
}  // namespace UMC
