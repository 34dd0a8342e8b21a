// Fuzzes the MPEG-2 TS analysis: arbitrary bytes placed in a small ring at a fuzzed position and
// handed over in polls of fuzzed sizes, through detection (from scratch, and with the PIDs already
// known so that every per-packet parser sees the bytes) and the time-code readers. The same bytes
// placed so that they wrap at the ring's end must give the same results as in one piece. The
// stream-format parsers also get the bytes directly, cut at every poll size, so that each one
// meets its structure ending at any byte.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FormatFindings.h"
#include "HdvAuxPacks.h"
#include "Mpeg2VideoHeaders.h"
#include "MpegAudioHeader.h"
#include "PesHeader.h"
#include "PsiSection.h"
#include "TsFormatDetection.h"
#include "TsPacket.h"
#include "TsRing.h"
#include "TsTimecodeReader.h"

namespace {

constexpr uint32_t kRegistrations[] = {capture::REGISTRATION_UNKNOWN, capture::REGISTRATION_NONE,
                                       capture::REGISTRATION_TSHV, capture::REGISTRATION_MTRM};

struct Outcome {
    bool detected = false;
    int32_t formatCode = -1;
    int32_t width = -1;
    int32_t pulldown = -1;
    int32_t scanType = 0;
    int32_t frameKind = 0;
    uint32_t registration = 0;
    int16_t videoPid = -1;
    bool sync = false;
    capture::TimecodeStore timecode;

    bool operator==(const Outcome& o) const {
        return detected == o.detected && formatCode == o.formatCode && width == o.width &&
               pulldown == o.pulldown && scanType == o.scanType && frameKind == o.frameKind &&
               registration == o.registration && videoPid == o.videoPid && sync == o.sync &&
               timecode.hours == o.timecode.hours && timecode.minutes == o.timecode.minutes &&
               timecode.seconds == o.timecode.seconds && timecode.frames == o.timecode.frames &&
               timecode.unknown == o.timecode.unknown;
    }
};

capture::TsDetectionState Seeded(uint8_t selector) {
    capture::TsDetectionState ts;
    if (selector & 1) return ts;  // from scratch: the bytes must bring PAT and PMT
    ts.patMarker = 0;
    ts.patFound = true;
    ts.patKind = (selector & 2) ? capture::PAT_WITH_NIT : capture::PAT_PMT_ONLY;
    ts.pmtPid = 0x20;
    ts.videoPid = 0x21;
    ts.audioPid = 0x22;
    ts.auxA1Pid = 0x23;
    ts.auxA2Pid = 0x24;
    ts.registration = kRegistrations[(selector >> 2) & 3];
    return ts;
}

// Runs the polls over bytes that start at `at` in a ring of `ringSize` bytes.
Outcome Analyse(const uint8_t* data, size_t size, uint32_t ringSize, uint32_t at, uint8_t selector,
                const std::vector<uint32_t>& polls) {
    capture::FormatFindings found;
    std::vector<uint8_t> memory(ringSize, 0);
    for (size_t i = 0; i < size; ++i) memory[(at + i) % ringSize] = data[i];
    const capture::RingView ring{memory.data(), ringSize};
    std::array<uint8_t, fmt::kTsPacketSize> scratch{};

    Outcome o;
    capture::TsDetectionState ts = Seeded(selector);
    capture::StreamFormatState format;
    o.sync = true;
    uint32_t read = at;
    for (uint32_t n : polls) {
        const uint32_t end = ring.advance(read, n);
        o.detected = capture::DetectTsFormat(ring, read, end, ts, format, found, scratch) || o.detected;
        o.sync = capture::CheckTsSync(ring, read, end) && o.sync;
        capture::ReadTsTimecode(ring, read, end, ts, o.timecode, scratch);
        read = end;
    }
    o.formatCode = format.formatCode;
    o.width = format.width;
    o.pulldown = format.pulldown;
    o.scanType = ts.scanType;
    o.frameKind = ts.tshvFrameKind;
    o.registration = ts.registration;
    o.videoPid = ts.videoPid;
    return o;
}

// Each parser on the bytes cut to `length`; a result that claims more bytes than it had aborts.
void ParseDirectly(std::span<const uint8_t> all, size_t length) {
    const auto bytes = all.first(length < all.size() ? length : all.size());
    fmt::TsPacket packet;
    fmt::ParseTsPacket(bytes.first(bytes.size() < fmt::kTsPacketSize ? bytes.size() : fmt::kTsPacketSize),
                       packet);
    fmt::PsiSection section;
    fmt::PmtSection pmt;
    if (fmt::ReadPsiSection(packet, section) == fmt::ParseStatus::Ok &&
        fmt::ParsePmtSection(section, pmt) == fmt::ParseStatus::Ok) {
        fmt::PmtRegistration(pmt);
        fmt::ForEachPmtStream(pmt, [](const fmt::PmtStream&) {});
    }
    fmt::PesHeader pes;
    if (fmt::ParsePesHeader(bytes, pes) == fmt::ParseStatus::Ok && pes.payloadOffset > bytes.size())
        std::abort();
    fmt::SequenceHeader sequence;
    fmt::ParseSequenceHeader(bytes, sequence);
    fmt::FindSequenceFrameRateCode(bytes);
    fmt::MpegAudioHeader audio;
    fmt::ReadMpegAudioHeader(bytes, audio);
    fmt::TshvDPack dPack;
    fmt::ParseTshvDPack(bytes, dPack);
    fmt::ForEachTshvPack(bytes, [&](uint8_t, std::span<const uint8_t> p) {
        if (p.data() < bytes.data() || p.data() + p.size() > bytes.data() + bytes.size()) std::abort();
    });
    fmt::ReadMtrmPacks(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint8_t selector = data[0];
    const uint8_t pollSeed = data[1];
    const uint16_t offsetSeed = static_cast<uint16_t>(data[2] << 8 | data[3]);
    data += 4;
    size -= 4;
    if (size > 64 * fmt::kTsPacketSize) size = 64 * fmt::kTsPacketSize;

    // Ring: the bytes plus two packets, a multiple of 188 as the capture ring is.
    const uint32_t packets = static_cast<uint32_t>(size / fmt::kTsPacketSize + 2);
    const uint32_t ringSize = packets * fmt::kTsPacketSize;
    // Poll sizes from the seed: whole packets or odd sizes, covering exactly the bytes.
    std::vector<uint32_t> polls;
    uint32_t left = static_cast<uint32_t>(size);
    uint32_t step = 1 + pollSeed;
    while (left > 0) {
        const uint32_t n = (pollSeed & 1) ? step * fmt::kTsPacketSize : step * 7 + 1;
        polls.push_back(n < left ? n : left);
        left -= polls.back();
        step = step * 5 % 61 + 1;
    }

    for (uint32_t n : polls) ParseDirectly(std::span<const uint8_t>(data, size), n);

    const Outcome straight = Analyse(data, size, ringSize, 0, selector, polls);
    const uint32_t wrapAt = ringSize - 1 - offsetSeed % (ringSize - 1);
    const Outcome wrapped = Analyse(data, size, ringSize, wrapAt, selector, polls);
    if (!(straight == wrapped)) std::abort();
    return 0;
}
