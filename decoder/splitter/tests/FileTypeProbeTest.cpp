// The file-type probe over every kind of file it knows and the files too short to judge.
#include <gtest/gtest.h>

#include <functional>

#include "ByteVectorReader.h"
#include "DvFixture.h"
#include "Splitter.h"

namespace UMC {
namespace {

using Bytes = std::vector<uint8_t>;

// The head bytes, then zeros up to `size` bytes in total; a size smaller than the head keeps the
// head whole.
Bytes Start(std::initializer_list<uint8_t> head, size_t size) {
    Bytes b(head);
    b.resize(std::max(size, b.size()), 0x00);
    return b;
}

// `count` packets of `packetSize` bytes, all 0xFF except a 0x47 at the start of each packet. With
// both 188 and 192 spacing, the stream is expected to be judged an MPEG system stream.
Bytes Packets(size_t packetSize, size_t count) {
    Bytes b(packetSize * count, 0xFF);
    for (size_t i = 0; i < count; ++i) b[i * packetSize] = 0x47;
    return b;
}

// "RIFF", four size bytes, then the form type at offset 8, zero padded to 64 bytes. Exactly four
// bytes are read from `form`.
Bytes Riff(const char* form) {
    Bytes b = {'R', 'I', 'F', 'F', 0x24, 0, 0, 0};
    b.insert(b.end(), form, form + 4);
    b.resize(64, 0);
    return b;
}

// Each file is built by a lambda when its case runs, so every case gets its own bytes.
struct ProbeCase {
    const char* name;
    std::function<Bytes()> file;
    SystemStreamType expected;
};

const ProbeCase kCases[] = {
    {"raw_dv", [] { return test::MakeDv(fmt::DvSystem::System625_50, 1).bytes; }, RAW_DV_STREAM},
    {"raw_dv_ntsc", [] { return test::MakeDv(fmt::DvSystem::System525_60, 1).bytes; }, RAW_DV_STREAM},
    // A DIF header at 0 but none at 12,000: judged by the first four bytes further on.
    {"dif_start_only",
     [] {
         return Start({0x1F, 0x07, 0x00, 0x3F}, 30000);
     },
     MPEG_SYSTEM_STREAM},
    {"dif_start_short",
     [] {
         // Same head as dif_start_only, but only 12,002 bytes long: not enough to judge, so
         // UNDEF_STREAM.
         return Start({0x1F, 0x07, 0x00, 0x3F}, 12002);
     },
     UNDEF_STREAM},
    {"mjpeg",
     [] {
         return Start({0xFF, 0xD8, 0xFF, 0xE0}, 100);
     },
     RAW_MJPEG_STREAM},
    {"ts_188", [] { return Packets(188, 3); }, MPEG_SYSTEM_STREAM},
    {"ts_192", [] { return Packets(192, 3); }, MPEG_SYSTEM_STREAM},
    {"ts_short", [] { return Start({0x47}, 100); }, UNDEF_STREAM},
    {"avs",
     [] {
         // Differs from avs_no_profile only in byte 5: 0x20 here gives AVS_STREAM, 0x00 there
         // gives MPEG_SYSTEM_STREAM.
         return Start({0x00, 0x00, 0x01, 0xB0, 0x00, 0x20}, 16);
     },
     AVS_STREAM},
    {"avs_no_profile",
     [] {
         return Start({0x00, 0x00, 0x01, 0xB0, 0x00, 0x00}, 16);
     },
     MPEG_SYSTEM_STREAM},
    {"avs_alt",
     [] {
         // The same four-byte code as the avs case, one byte later, after a leading 0x80.
         return Start({0x80, 0x00, 0x00, 0x01, 0xB0}, 16);
     },
     AVS_STREAM},
    {"vc1",
     [] {
         return Start({0x00, 0x00, 0x01, 0x0F}, 16);
     },
     SMPTE421M_STREAM},
    {"vc1_rcv",
     [] {
         return Start({0x12, 0x34, 0x56, 0xC5}, 16);
     },
     SMPTE421M_STREAM},
    {"asf",
     [] {
         return Start({0x30, 0x26, 0xB2, 0x75}, 16);
     },
     ASF_STREAM},
    {"avi", [] { return Riff("AVI "); }, AVI_STREAM},
    {"wave", [] { return Riff("WAVE"); }, MPEG_SYSTEM_STREAM},
    // The form type cannot be read: that alone is not a failure.
    {"riff_8_bytes", [] { return Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0}; }, MPEG_SYSTEM_STREAM},
    {"flv",
     [] {
         return Start({'F', 'L', 'V', 0x01}, 16);
     },
     FLV_STREAM},
    {"mp4_ftyp",
     [] {
         return Start({0, 0, 0, 0x18, 'f', 't', 'y', 'p'}, 32);
     },
     MP4_STREAM},
    {"mp4_moov",
     [] {
         return Start({0, 0, 0, 0x18, 'm', 'o', 'o', 'v'}, 32);
     },
     MP4_STREAM},
    {"program_stream",
     [] {
         return Start({0x00, 0x00, 0x01, 0xBA}, 64);
     },
     MPEG_SYSTEM_STREAM},
    {"four_bytes",
     [] {
         // Only four bytes: even a head that the 64-byte program_stream case accepts is judged
         // UNDEF_STREAM.
         return Bytes{0x00, 0x00, 0x01, 0xBA};
     },
     UNDEF_STREAM},
    {"three_bytes",
     [] {
         return Bytes{0xFF, 0xD8, 0xFF};
     },
     UNDEF_STREAM},
    {"empty", [] { return Bytes{}; }, UNDEF_STREAM},
};

TEST(FileTypeProbe, JudgesEveryKindOfFile) {
    for (const ProbeCase& c : kCases) {
        ByteVectorReader file(c.file(), false);
        // The case name is printed on failure, so one loop covers all cases.
        EXPECT_EQ(Splitter::GetStreamType(&file), c.expected) << c.name;
    }
}

TEST(FileTypeProbe, StartsFromTheBeginningAndNeedsAReader) {
    // With no reader, the answer is UNDEF_STREAM.
    EXPECT_EQ(Splitter::GetStreamType(nullptr), UNDEF_STREAM);

    ByteVectorReader moved(Start({0xFF, 0xD8}, 1000), false);
    // The reader is moved to 500, yet the answer is still RAW_MJPEG_STREAM, so the probe reads
    // from byte 0 wherever the reader stands.
    moved.MovePosition(500, PRIMARY_CHANNEL);
    EXPECT_EQ(Splitter::GetStreamType(&moved), RAW_MJPEG_STREAM);

    ByteVectorReader refusing(Start({0xFF, 0xD8}, 1000), false);
    // Same bytes as `moved`, but with RefusePeeks(1) on the reader, the probe must give
    // UNDEF_STREAM.
    refusing.RefusePeeks(1);
    EXPECT_EQ(Splitter::GetStreamType(&refusing), UNDEF_STREAM);
}

}  // namespace
}  // namespace UMC
