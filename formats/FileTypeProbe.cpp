// The file-type probe (see FileTypeProbe.h).
#include "FileTypeProbe.h"

#include <algorithm>
#include <vector>

#include "DifBlock.h"
#include "DvProfile.h"
#include "JpegSegment.h"
#include "Mpeg2VideoHeaders.h"
#include "PackHeader.h"
#include "PesStreamId.h"
#include "TsPacket.h"

namespace fmt {
namespace {

// A DV file begins with the header blocks of DIF sequences 0, 1 and 2, one sequence apart.
constexpr int32_t kDifSeq1Offset = static_cast<int32_t>(kDifSequenceBytes);
// The third header's offset, 2 × 12,000 = 24,000; the 4-byte word read there ends at byte 24,004,
// and the assertion ties the probe length to that last read.
constexpr int32_t kDifSeq2Offset = 2 * kDifSeq1Offset;
static_assert(kDifSeq2Offset + 4 == kFileTypeProbeBytes);

constexpr int32_t kTsPacketBytes = static_cast<int32_t>(kTsPacketSize);

// The marker prefix and the SOI code as one 16-bit value, compared with the first word's top two
// bytes.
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

// The system layer's words: a start code is 00 00 01 and its code byte.
constexpr uint32_t kStartCodePrefix = 0x100;
constexpr uint32_t StartCodeOf(uint8_t code) { return kStartCodePrefix | code; }
constexpr uint32_t kSequenceHeaderStart = StartCodeOf(kSequenceHeaderCode);
constexpr uint32_t kVopStart = 0x1B6;                                      // MPEG-4 video object plane
constexpr uint32_t kVolFirst = 0x120, kVolLast = 0x12F;                    // MPEG-4 video object layer
constexpr uint32_t kH263PictureFirst = 0x8000, kH263PictureLast = 0x83FF;  // 22-bit picture start
constexpr uint32_t kH261PictureFirst = 0x10000;  // 20-bit picture start, any 12 bits after
constexpr uint32_t kH261PictureCount = 4096;
constexpr uint32_t kAvcNalTypeMask = 0x1F;
constexpr uint32_t kAvcSpsNalType = 7;
constexpr uint32_t kAvcStartCodeWord = 1;                 // 00 00 00 01
constexpr uint32_t kId3Magic = 0x494433;                  // "ID3", the word's first three bytes
constexpr uint32_t kMpegAudioSyncWordAbove = 0xFFDFFFFF;  // 11 sync bits and more set
constexpr uint32_t kMpegAudioSyncAfterZeros = 0xFFF0;     // the sync's 12 bits, after leading zeros
constexpr uint32_t kAc3SyncWord = 0x0B77;
constexpr int32_t kRiffFormOffset = 8;
// How many start offsets the last stage of ProbeMpegSystemLayer tries for a pack start code or
// runs of sync bytes.
constexpr int32_t kSystemScanBytes = 3072;
constexpr int32_t kStrideBytes = static_cast<int32_t>(kTsStridePacketSize);
// Where the first sync byte of a 192-byte packet lies: after the packet's prefix.
constexpr int32_t kStridePrefixBytes = static_cast<int32_t>(kTsStridePrefixSize);

// True for the pack start code and for any start code whose code byte lies in the inclusive range
// from the program stream map id to the private stream 2 id.
bool IsPackLayerCode(uint32_t code) {
    return code == kPackStartCode ||
           (code >= StartCodeOf(kProgramStreamMapId) && code <= StartCodeOf(kPrivateStream2Id));
}
// A start code (bytes 00 00 01) whose code byte is an MPEG audio or video stream id.
bool IsPesCode(uint32_t code) {
    return code >> 8 == 1 && IsMpegAudioOrVideoStreamId(static_cast<int32_t>(code & 0xFF));
}
bool IsStartCodeWord(uint32_t code) { return code >> 8 == 1; }

// MPEG-4 video shows a video object layer or a VOP start code early on.
bool ShowsMpeg4Video(const FileStartCopy& start) {
    // Reads up to kMpeg4ProbeBytes from the start. The copier may copy fewer, and taking the
    // minimum keeps the scan inside the buffer even if a copier reports more.
    std::vector<uint8_t> bytes(kMpeg4ProbeBytes);
    const size_t length = std::min(start(bytes), bytes.size());
    // Slides one byte at a time and builds each big-endian word. A copy shorter than 4 bytes gives
    // no word and returns false.
    for (size_t i = 0; i + 4 <= length; ++i) {
        const uint32_t code = uint32_t(bytes[i]) << 24 | uint32_t(bytes[i + 1]) << 16 |
                              uint32_t(bytes[i + 2]) << 8 | bytes[i + 3];
        if ((code >= kVolFirst && code <= kVolLast) || code == kVopStart) return true;
    }
    return false;
}

// Elementary streams known by their first word (no start code of the system layer); nothing when
// none is.
std::optional<MpegSystemLayer> ElementaryByWord(uint32_t code) {
    // The H.263 and H.261 ranges are tested before the NAL-type test, which reads only the low
    // five bits and would match many other words: 0x00008007 is in the H.263 range, so it is never
    // taken for H.264.
    if (code >= kH263PictureFirst && code <= kH263PictureLast) return MpegSystemLayer::H263;
    if (code >= kH261PictureFirst && code < kH261PictureFirst + kH261PictureCount)
        return MpegSystemLayer::H261;
    // Matches any word whose low byte has 7 in bits 4..0 (for example, a low byte of 0x67), and
    // also the bare four-byte start code 00 00 00 01.
    if ((code & kAvcNalTypeMask) == kAvcSpsNalType || code == kAvcStartCodeWord) return MpegSystemLayer::H264;
    if (code >> 8 == kId3Magic) return MpegSystemLayer::Id3Tag;
    // An all-zero word also counts as MPEG audio.
    if (code > kMpegAudioSyncWordAbove || code == 0) return MpegSystemLayer::MpegAudio;
    // The AC-3 sync word is compared with the word's top two bytes.
    if (code >> 16 == kAc3SyncWord) return MpegSystemLayer::MpegAudio;  // AC-3 is played as MPEG audio
    return std::nullopt;
}

}  // namespace

// The tests run in a fixed order. When a test needs a value that cannot be peeked, the result is
// Unknown at once, even if a later test might have matched. For example, a start that looks like
// DIF sequence 0 but is shorter than 24,004 bytes is Unknown and is not tested further.
FileType ProbeFileType(const FilePeek& peek) {
    auto word = [&](int32_t offset) { return peek(offset, 4); };
    auto byte = [&](int32_t offset) { return peek(offset, 1); };
    const std::optional<uint32_t> first = word(0);
    if (!first) return FileType::Unknown;
    const uint32_t w = *first;

    // DV needs three header blocks, of sequences 0, 1 and 2, at offsets 0, 12,000 and 24,000.
    if (IsDifHeaderIdOfSequence(w, 0)) {
        const auto seq1 = word(kDifSeq1Offset);
        const auto seq2 = word(kDifSeq2Offset);
        if (!seq1 || !seq2) return FileType::Unknown;
        if (IsDifHeaderIdOfSequence(*seq1, 1) && IsDifHeaderIdOfSequence(*seq2, 2)) return FileType::Dv;
    }
    if (w >> 16 == kJpegSoi) return FileType::Mjpeg;
    // A transport stream needs the sync byte at offsets 0, 188 and 376.
    if (w >> 24 == kTsSyncByte) {
        const auto second = byte(kTsPacketBytes);
        if (!second) return FileType::Unknown;
        if (*second == kTsSyncByte) {
            const auto third = byte(2 * kTsPacketBytes);
            if (!third) return FileType::Unknown;
            if (*third == kTsSyncByte) return FileType::MpegTs;
        }
    }
    // Besides the start word, byte 5 must be non-zero.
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
    // A word ending in the marker byte also counts, whatever its first three bytes are.
    if (w == kVc1SequenceStart || (w & 0xFF) == kVc1RcvMarker) return FileType::Vc1;
    if (w == kAsfHeaderStart) return FileType::Asf;
    // A short RIFF file is not refused: only its form type decides.
    if (w == kRiff && word(8) == kAviForm) return FileType::Avi;
    if (w == kFlv1) return FileType::Flv;
    // The ISO box type sits at offset 4. A start shorter than 8 bytes ends here as Unknown.
    const auto box = word(4);
    if (!box) return FileType::Unknown;
    if (*box == kFtyp || *box == kMoov) return FileType::Mp4;
    // Whatever matches none of the tests above is treated as an MPEG system stream.
    return FileType::MpegSystem;
}

// Adapts a span to FilePeek. It refuses a negative offset, a size outside 1..4 and a read past the
// end, and otherwise assembles the bytes big-endian: 12 34 at the offset with size 2 gives 0x1234.
FileType ProbeFileType(std::span<const uint8_t> start) {
    return ProbeFileType([start](int32_t offset, int32_t size) -> std::optional<uint32_t> {
        if (offset < 0 || size < 1 || size > 4 || static_cast<size_t>(offset) + size > start.size())
            return std::nullopt;
        uint32_t value = 0;
        for (uint8_t b : start.subspan(offset, size)) value = value << 8 | b;
        return value;
    });
}

MpegSystemLayer ProbeMpegSystemLayer(const FilePeek& peek, const FileStartCopy& start) {
    auto word = [&](int32_t offset) { return peek(offset, 4); };
    // A missing byte compares unequal, so a short start gives false here instead of Unknown.
    auto syncAt = [&](int32_t offset) { return peek(offset, 1) == kTsSyncByte; };
    const std::optional<uint32_t> firstWord = word(0);
    if (!firstWord) return MpegSystemLayer::Unknown;
    uint32_t code = *firstWord;
    // Taken from the first word before the leading-zero step replaces `code`, so the
    // transport-stream test always looks at byte 0.
    const uint8_t first = uint8_t(code >> 24);
    if (code == kRiff) {
        const auto form = word(kRiffFormOffset);
        if (!form) return MpegSystemLayer::Unknown;
        return *form == kAviForm ? MpegSystemLayer::RiffAvi : MpegSystemLayer::RiffOther;
    }
    // Trace of the leading-zero step for 00 00 00 00 00 01 BA: word(1) is zero, and word(2) =
    // 0x00000001 ends the loop with offset 3. The code is then word(3) = 0x000001BA, a pack start
    // code. The code is read one byte after the first non-zero word's start.
    if (code == 0) {
        // Leading zeros: the code is the word after the first non-zero one.
        int32_t offset = 1;
        std::optional<uint32_t> next;
        do {
            next = word(offset++);
            if (!next) return MpegSystemLayer::Unknown;
        } while (*next == 0);
        next = word(offset);
        if (!next) return MpegSystemLayer::Unknown;
        code = *next;
        // Bits 15..4 of the word after the zeros must all be set.
        if ((code & kMpegAudioSyncAfterZeros) == kMpegAudioSyncAfterZeros) return MpegSystemLayer::MpegAudio;
    }
    if (first == kTsSyncByte) return MpegSystemLayer::Ts;
    if (IsPackLayerCode(code)) return MpegSystemLayer::Ps;
    if (IsPesCode(code)) return MpegSystemLayer::Pes;
    if (code == kSequenceHeaderStart) return MpegSystemLayer::Mpeg2Video;
    // A word without the 00 00 01 prefix is matched as an elementary stream. A start code is
    // tested for an SPS NAL type in its code byte, then for MPEG-4 video start codes further in.
    if (!IsStartCodeWord(code)) {
        if (const auto layer = ElementaryByWord(code)) return *layer;
    } else {
        if ((code & kAvcNalTypeMask) == kAvcSpsNalType) return MpegSystemLayer::H264;
        if (ShowsMpeg4Video(start)) return MpegSystemLayer::Mpeg4Video;
    }
    // A 192-byte transport stream is also accepted from fixed positions: the sync byte after the
    // first prefix and again one stride later.
    if (syncAt(kStridePrefixBytes) && syncAt(kStridePrefixBytes + kStrideBytes))
        return MpegSystemLayer::Ts192;
    // A start of other bytes: a pack start code, or three sync bytes one packet apart, further in.
    for (int32_t o = 0; o < kSystemScanBytes; ++o) {
        const auto at = word(o);
        if (!at) return MpegSystemLayer::Unknown;
        if (IsPackLayerCode(*at)) return MpegSystemLayer::Ps;
        if (uint8_t(*at >> 24) == kTsSyncByte && syncAt(o + kTsPacketBytes) && syncAt(o + 2 * kTsPacketBytes))
            return MpegSystemLayer::Ts;
        if (syncAt(o + kStrideBytes) && syncAt(o + 2 * kStrideBytes)) return MpegSystemLayer::Ts192;
    }
    return MpegSystemLayer::Unknown;
}

// Four 7-bit groups, high first: bytes 6..9 of 00 00 02 01 give 2 × 128 + 1 = 257 body bytes.
uint32_t Id3TagBodyBytes(std::span<const uint8_t, kId3HeaderBytes> header) {
    // Bytes 6 to 9: seven bits each, the high bit clear.
    return uint32_t(header[6] & 0x7F) << 21 | uint32_t(header[7] & 0x7F) << 14 |
           uint32_t(header[8] & 0x7F) << 7 | (header[9] & 0x7F);
}

}  // namespace fmt
