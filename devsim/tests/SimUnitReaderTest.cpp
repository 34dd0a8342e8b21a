// The readers that cut a simulated device's stream into units, on untrusted bytes.
#include "SimUnitReader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "SimStreams.h"

using namespace plat::devices::sim;

namespace {

// The bytes are moved into a shared const buffer, while the caller keeps its own copy for
// comparing against the units.
std::unique_ptr<SimByteSource> bytesOf(std::vector<uint8_t> bytes) {
    return std::make_unique<MemoryByteSource>(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)));
}

// next overwrites u on each call. The 1000 cap stops a reader that never ends, so the test then
// fails on the unit count instead of looping forever.
std::vector<SimUnit> readAll(SimUnitReader& reader) {
    std::vector<SimUnit> units;
    for (SimUnit u; reader.next(u) && units.size() < 1000;) units.push_back(u);
    return units;
}

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(SimUnitReader, DvFramesAreFoundByTheirHeaderBlock) {
    const auto ntsc = simtest::difFrame(false, 1);
    const auto pal = simtest::difFrame(true, 2);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<size_t> sizes;
        std::vector<size_t> starts;  // where each unit's bytes begin in the input
        std::vector<int64_t> dueNs;
        bool discontinuity;  // at the second unit
    };
    const Case cases[] = {
        {"525/60 then 625/50", join({ntsc, pal}), {120000, 144000}, {0, 120000}, {0, 33366666}, true},
        {"625/50 then 525/60",
         join({pal, ntsc, pal}),
         {144000, 120000, 144000},
         {0, 144000, 264000},
         {0, 40000000, 73366666},
         true},
        {"a stray block before the frame",
         join({std::vector<uint8_t>(80, 0x9F), pal}),
         {144000},
         {80},
         {0},
         false},
        {"a truncated last frame",
         join({ntsc, std::vector<uint8_t>(ntsc.begin(), ntsc.begin() + 5000)}),
         {120000},
         {0},
         {0},
         false},
        {"no header within a frame's worth", std::vector<uint8_t>(160000, 0x9F), {}, {}, {}, false},
        {"less than a block", std::vector<uint8_t>(40, 0), {}, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reader = makeDvUnitReader(bytesOf(c.bytes));
        const auto units = readAll(*reader);
        // The counts must match before sizes, starts and dueNs are indexed by unit.
        ASSERT_EQ(units.size(), c.sizes.size());
        for (size_t i = 0; i < units.size(); ++i) {
            ASSERT_EQ(units[i].bytes.size(), c.sizes[i]);
            // Each unit must be a copy of the input at its start. In the stray-block case the 80
            // bytes of 0x9F are skipped, so the frame starts at 80.
            EXPECT_EQ(0, std::memcmp(units[i].bytes.data(), c.bytes.data() + c.starts[i], c.sizes[i])) << i;
            // A 525/60 frame lasts 33366666 ns and a 625/50 frame 40000000 ns. So in the second
            // case the third unit is due at 40000000 + 33366666 = 73366666.
            EXPECT_EQ(units[i].mediaNs, c.dueNs[i]);
            // frame counts the units from 0, whatever the frame rate.
            EXPECT_EQ(units[i].frame, int64_t(i));
        }
        if (units.size() > 1) {
            EXPECT_EQ(units[1].discontinuity, c.discontinuity);
        }
    }
    auto reader = makeDvUnitReader(bytesOf(pal));
    // Reading one 625/50 frame sets is50Hz. rewind then restarts the same source, which yields
    // that one unit again.
    EXPECT_TRUE(readAll(*reader).size() == 1 && reader->is50Hz());
    ASSERT_TRUE(reader->rewind());
    EXPECT_EQ(readAll(*reader).size(), 1u);  // the same again
}

TEST(SimUnitReader, TransportPacketsArePacedByTheirPcrs) {
    // 2,700,000 ticks of the 27 MHz PCR clock is the 100 ms between PCRs. With 12 packets and a
    // PCR every 4, this gives three units of 4 packets.
    const auto ts = simtest::tsPackets(12, 4, 2'700'000);  // a PCR every 100 ms
    std::vector<uint8_t> prefixed;                         // the same packets with a 4-byte prefix each
    for (size_t at = 0; at < ts.size(); at += 188) {
        prefixed.insert(prefixed.end(), {1, 2, 3, 4});
        prefixed.insert(prefixed.end(), ts.begin() + at, ts.begin() + at + 188);
    }
    auto garbled = ts;
    // Offset 188 * 5 lies inside packet 5, which belongs to the second unit (packets 4 to 7). The
    // reader must find the packet boundary again after the stray bytes.
    garbled.insert(garbled.begin() + 188 * 5, {0x00, 0x11});  // two stray bytes inside the second unit
    // Dropping the last 100 bytes leaves packet 11 incomplete, so the third unit has only 3 whole
    // packets.
    auto truncated = std::vector<uint8_t>(ts.begin(), ts.end() - 100);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<size_t> packets;
    };
    const Case cases[] = {
        {"188-byte packets", ts, {4, 4, 4}},
        {"192-byte packets", prefixed, {4, 4, 4}},
        {"resynchronised after stray bytes", garbled, {4, 4, 4}},
        {"a truncated last packet", truncated, {4, 4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reader = makeTsUnitReader(bytesOf(c.bytes), false);
        const auto units = readAll(*reader);
        ASSERT_EQ(units.size(), c.packets.size());
        for (size_t i = 0; i < units.size(); ++i) {
            // Input of 188-byte packets also comes out as 192-byte packets, which is why the
            // comparison below starts 4 bytes into each one.
            ASSERT_EQ(units[i].bytes.size(), c.packets[i] * 192);
            EXPECT_EQ(units[i].mediaNs, int64_t(i) * 100'000'000);
            // The frames are the whole frames elapsed at the unit's time: 100 ms gives 2.997, so
            // 2, and 200 ms gives 5.994, so 5.
            const int64_t wholeFrames[] = {0, 2, 5};  // at 29.97 frames per second
            EXPECT_EQ(units[i].frame, wholeFrames[i]);
            for (size_t p = 0; p < c.packets[i]; ++p) {
                EXPECT_EQ(
                    0, std::memcmp(units[i].bytes.data() + p * 192 + 4, ts.data() + (i * 4 + p) * 188, 188));
            }
        }
    }

    // A jump of the PCR starts the pacing over; a sequence header names the 50 Hz family.
    auto jump = simtest::tsPackets(8, 4, 270'000'000);
    const uint8_t sequence[] = {0x00, 0x00, 0x01, 0xB3, 0x5A, 0x04, 0x38, 0x33};  // frame_rate_code 3
    // The header is placed 10 bytes into packet 5, in the second unit. After that unit, is50Hz
    // reports the 50 Hz family.
    std::copy(std::begin(sequence), std::end(sequence), jump.begin() + 188 * 5 + 10);
    auto reader = makeTsUnitReader(bytesOf(jump), false);
    const auto units = readAll(*reader);
    ASSERT_EQ(units.size(), 2u);
    // 270,000,000 ticks is 10 s between PCRs. The reader treats this as a jump, so it flags the
    // second unit and restarts its time at 0.
    EXPECT_TRUE(units[1].discontinuity);
    EXPECT_EQ(units[1].mediaNs, 0);
    EXPECT_TRUE(reader->is50Hz());
}

TEST(SimUnitReader, UsbUnits) {
    // JPEG images: SOI, an APP segment holding FF D9, SOS with stuffed and restart bytes, EOI.
    const std::vector<uint8_t> image = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x06, 0xFF, 0xD9,
                                        0x00, 0x00, 0xFF, 0xDA, 0x00, 0x03, 0x01, 0x12,
                                        0xFF, 0x00, 0x34, 0xFF, 0xD3, 0x56, 0xFF, 0xD9};
    const std::vector<uint8_t> broken = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0x77};  // length below 2
    auto jpeg =
        makeJpegFrameReader(bytesOf(join({{0x00, 0x00}, image, broken, image, {0xFF, 0xD8, 0xFF}})), 25);
    const auto images = readAll(*jpeg);
    // The two leading zero bytes are skipped. FF D9 inside the APP segment is stepped over by the
    // segment length, and the stuffed and restart bytes stay inside the scan. The broken segment
    // and the trailing SOI that has no end yield no image.
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].bytes, image);
    EXPECT_EQ(images[1].bytes, image);
    // At 25 frames per second the second image is due 40 ms after the first.
    EXPECT_EQ(images[1].mediaNs, 40'000'000);

    auto yuy2 = makeRawFrameReader(bytesOf(std::vector<uint8_t>(3 * 64 + 10, 0x10)), 64, 29.97);
    const auto frames = readAll(*yuy2);
    // 3 * 64 + 10 bytes give three 64-byte frames, and the 10 leftover bytes are dropped. Frame 2
    // is due at 2 / 29.97 s = 66733400 ns.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[2].mediaNs, 66'733'400);

    auto pcm = makePcmReader(bytesOf(std::vector<uint8_t>(1920 + 7, 0x01)), 48000, 2);
    const auto periods = readAll(*pcm);
    ASSERT_EQ(periods.size(), 2u);
    EXPECT_EQ(periods[0].bytes.size(), 1920u);
    // 7 leftover bytes hold one whole 4-byte sample frame. The first period is 1920 bytes = 480
    // frames = 10 ms at 48 kHz, which is when the second one is due.
    EXPECT_EQ(periods[1].bytes.size(), 4u);  // the last whole sample frame
    EXPECT_EQ(periods[1].mediaNs, 10'000'000);
}

}  // namespace
