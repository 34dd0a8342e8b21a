// The file-type probe (see FileTypeProbe.h).
#include "FileTypeProbe.h"

#include "DifBlock.h"
#include "DvProfile.h"
#include "JpegSegment.h"
#include "TsPacket.h"

namespace fmt {
namespace {

// A DV file begins with the header blocks of DIF sequences 0, 1 and 2, one sequence apart.
constexpr int32_t kDifSeq1Offset = static_cast<int32_t>(kDifSequenceBytes);
constexpr int32_t kDifSeq2Offset = 2 * kDifSeq1Offset;
static_assert(kDifSeq2Offset + 4 == kFileTypeProbeBytes);

constexpr int32_t kTsPacketBytes = static_cast<int32_t>(kTsPacketSize);

constexpr uint32_t kJpegSoi = uint32_t(kJpegMarkerPrefix) << 8 | kJpegSOI;
constexpr uint32_t kAvsSequenceStart = 0x000001B0;
constexpr uint32_t kAvsAltStart = 0x80000001;
constexpr uint8_t kAvsAltMarker = 0xB0;
constexpr uint32_t kVc1SequenceStart = 0x0000010F;
constexpr uint8_t kVc1RcvMarker = 0xC5;
constexpr uint32_t kAsfHeaderStart = 0x3026B275;
constexpr uint32_t kRiff = 0x52494646;     // "RIFF"
constexpr uint32_t kAviForm = 0x41564920;  // "AVI "
constexpr uint32_t kFlv1 = 0x464C5601;     // "FLV" 1
constexpr uint32_t kFtyp = 0x66747970;     // "ftyp"
constexpr uint32_t kMoov = 0x6D6F6F76;     // "moov"

}  // namespace

FileType ProbeFileType(const FilePeek& peek) {
    auto word = [&](int32_t offset) { return peek(offset, 4); };
    auto byte = [&](int32_t offset) { return peek(offset, 1); };
    const std::optional<uint32_t> first = word(0);
    if (!first) return FileType::Unknown;
    const uint32_t w = *first;

    if (IsDifHeaderIdOfSequence(w, 0)) {
        const auto seq1 = word(kDifSeq1Offset);
        const auto seq2 = word(kDifSeq2Offset);
        if (!seq1 || !seq2) return FileType::Unknown;
        if (IsDifHeaderIdOfSequence(*seq1, 1) && IsDifHeaderIdOfSequence(*seq2, 2)) return FileType::Dv;
    }
    if (w >> 16 == kJpegSoi) return FileType::Mjpeg;
    if (w >> 24 == kTsSyncByte) {
        const auto second = byte(kTsPacketBytes);
        if (!second) return FileType::Unknown;
        if (*second == kTsSyncByte) {
            const auto third = byte(2 * kTsPacketBytes);
            if (!third) return FileType::Unknown;
            if (*third == kTsSyncByte) return FileType::MpegTs;
        }
    }
    if (w == kAvsSequenceStart) {
        const auto b = byte(5);
        if (!b) return FileType::Unknown;
        if (*b != 0) return FileType::Avs;
    }
    if (w == kAvsAltStart) {
        const auto b = byte(4);
        if (!b) return FileType::Unknown;
        if (*b == kAvsAltMarker) return FileType::Avs;
    }
    if (w == kVc1SequenceStart || (w & 0xFF) == kVc1RcvMarker) return FileType::Vc1;
    if (w == kAsfHeaderStart) return FileType::Asf;
    // A short RIFF file is not refused: only its form type decides.
    if (w == kRiff && word(8) == kAviForm) return FileType::Avi;
    if (w == kFlv1) return FileType::Flv;
    const auto box = word(4);
    if (!box) return FileType::Unknown;
    if (*box == kFtyp || *box == kMoov) return FileType::Mp4;
    return FileType::MpegSystem;
}

FileType ProbeFileType(std::span<const uint8_t> start) {
    return ProbeFileType([start](int32_t offset, int32_t size) -> std::optional<uint32_t> {
        if (offset < 0 || size < 1 || size > 4 || static_cast<size_t>(offset) + size > start.size())
            return std::nullopt;
        uint32_t value = 0;
        for (uint8_t b : start.subspan(offset, size)) value = value << 8 | b;
        return value;
    });
}

}  // namespace fmt
