// Whole MPEG audio frame headers: frame lengths by version and layer, and the headers whose
// frame length cannot be known.
#include <gtest/gtest.h>

#include <array>

#include "MpegAudioHeader.h"

using namespace fmt;

namespace {
// `channels` defaults to 2 and is checked only when the header is accepted.
struct FrameCase {
    const char* name;
    std::array<uint8_t, 4> header;
    ParseStatus status;
    uint32_t frameLength;
    uint32_t samples;
    uint8_t channels = 2;
};
// The lengths follow the usual formulas. Layer II: 144 × 192000 / 48000 = 576. Padded Layer III:
// 144 × 128000 / 44100 = 417, plus 1 = 418. Layer I: (12 × 384000 / 48000) × 4 = 384. LSF Layer
// III: 72 × 64000 / 24000 = 192.
const FrameCase kFrameCases[] = {
    {"MPEG-1 Layer II 192k 48 kHz", {0xFF, 0xFD, 0xA4, 0x00}, ParseStatus::Ok, 576, 1152},
    {"MPEG-1 Layer III 128k 44.1 kHz padded", {0xFF, 0xFB, 0x92, 0x00}, ParseStatus::Ok, 418, 1152},
    {"MPEG-1 Layer I 384k 48 kHz single channel", {0xFF, 0xFF, 0xC4, 0xC0}, ParseStatus::Ok, 384, 384, 1},
    {"MPEG-1 Layer II dual channel", {0xFF, 0xFD, 0xA4, 0x80}, ParseStatus::Ok, 576, 1152, 2},
    {"MPEG-2 LSF Layer III 64k 24 kHz", {0xFF, 0xF3, 0x84, 0x00}, ParseStatus::Ok, 192, 576},
    {"free format", {0xFF, 0xFD, 0x04, 0x00}, ParseStatus::Invalid, 0, 0},
    {"bit-rate index 15", {0xFF, 0xFD, 0xF4, 0x00}, ParseStatus::Invalid, 0, 0},
    {"sampling index 3", {0xFF, 0xFD, 0xAC, 0x00}, ParseStatus::Invalid, 0, 0},
    {"reserved version", {0xFF, 0xED, 0xA4, 0x00}, ParseStatus::Invalid, 0, 0},
    {"reserved layer", {0xFF, 0xF9, 0xA4, 0x00}, ParseStatus::Invalid, 0, 0},
    {"no syncword", {0xFF, 0x1D, 0xA4, 0x00}, ParseStatus::Invalid, 0, 0},
};
}  // namespace

TEST(MpegAudioFrameHeaderTest, FrameLengthsAndRefusedHeaders) {
    for (const FrameCase& c : kFrameCases) {
        SCOPED_TRACE(c.name);
        MpegAudioFrameHeader h;
        // ASSERT stops this case early if the status differs, so the fields below are read only
        // for the expected outcome.
        ASSERT_EQ(ReadMpegAudioFrameHeader(c.header, h), c.status);
        // Refused headers must leave both the frame length and the sample count at 0.
        EXPECT_EQ(h.frameLength, c.frameLength);
        EXPECT_EQ(h.samplesPerFrame, c.samples);
        if (c.status == ParseStatus::Ok) {
            EXPECT_EQ(h.channels(), c.channels);
        }
    }
    MpegAudioFrameHeader h;
    // Three bytes cannot hold the four-byte header, so the reader asks for more rather than
    // refusing.
    EXPECT_EQ(ReadMpegAudioFrameHeader(std::array<uint8_t, 3>{0xFF, 0xFD, 0xA4}, h), ParseStatus::NeedMore);
}
