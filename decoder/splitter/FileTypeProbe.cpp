// The file-type probe: which splitter a file needs, judged from its first bytes. The tests run in
// a fixed order and the first that matches decides.
#include <array>
#include <cstdint>
#include <optional>

#include "DvProfile.h"
#include "JpegSegment.h"
#include "Splitter.h"
#include "TsPacket.h"

namespace UMC {

namespace {

// A DV file begins with the header blocks of DIF sequences 0, 1 and 2, one sequence apart.
constexpr int32_t kDifSeq1Offset = static_cast<int32_t>(fmt::kDifSequenceBytes);
constexpr int32_t kDifSeq2Offset = 2 * kDifSeq1Offset;

constexpr int32_t kTsPacketSize = static_cast<int32_t>(fmt::kTsPacketSize);

constexpr uint32_t kJpegSoi = uint32_t(fmt::kJpegMarkerPrefix) << 8 | fmt::kJpegSOI;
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

// Peeks at a file through the reader; a peek that does not deliver every byte asked for fails.
class Peeker {
public:
    explicit Peeker(DataReader& reader) : m_reader(reader) {}

    std::optional<uint32_t> Word(int32_t offset) { return Bytes<4>(offset); }
    std::optional<uint32_t> Byte(int32_t offset) { return Bytes<1>(offset); }

private:
    template <uint32_t N>
    std::optional<uint32_t> Bytes(int32_t offset) {
        std::array<uint8_t, N> bytes{};
        uint32_t len = N;
        if (m_reader.PeekData(bytes.data(), &len, offset) != UMC_OK || len != N) return std::nullopt;
        uint32_t value = 0;
        for (uint8_t b : bytes) value = value << 8 | b;
        return value;
    }

    DataReader& m_reader;
};

}  // namespace

SystemStreamType Splitter::GetStreamType(DataReader* reader) {
    if (!reader) return UNDEF_STREAM;
    reader->Reset();
    Peeker peek(*reader);
    const std::optional<uint32_t> first = peek.Word(0);
    if (!first) return UNDEF_STREAM;
    const uint32_t w = *first;

    if (fmt::IsDifHeaderIdOfSequence(w, 0)) {
        const auto seq1 = peek.Word(kDifSeq1Offset);
        const auto seq2 = peek.Word(kDifSeq2Offset);
        if (!seq1 || !seq2) return UNDEF_STREAM;
        if (fmt::IsDifHeaderIdOfSequence(*seq1, 1) && fmt::IsDifHeaderIdOfSequence(*seq2, 2))
            return RAW_DV_STREAM;
    }
    if (w >> 16 == kJpegSoi) return RAW_MJPEG_STREAM;
    if (w >> 24 == fmt::kTsSyncByte) {
        const auto second = peek.Byte(kTsPacketSize);
        if (!second) return UNDEF_STREAM;
        if (*second == fmt::kTsSyncByte) {
            const auto third = peek.Byte(2 * kTsPacketSize);
            if (!third) return UNDEF_STREAM;
            if (*third == fmt::kTsSyncByte) return MPEG_SYSTEM_STREAM;
        }
    }
    if (w == kAvsSequenceStart) {
        const auto b = peek.Byte(5);
        if (!b) return UNDEF_STREAM;
        if (*b != 0) return AVS_STREAM;
    }
    if (w == kAvsAltStart) {
        const auto b = peek.Byte(4);
        if (!b) return UNDEF_STREAM;
        if (*b == kAvsAltMarker) return AVS_STREAM;
    }
    if (w == kVc1SequenceStart || (w & 0xFF) == kVc1RcvMarker) return SMPTE421M_STREAM;
    if (w == kAsfHeaderStart) return ASF_STREAM;
    // A short RIFF file is not refused: only its form type decides.
    if (w == kRiff && peek.Word(8) == kAviForm) return AVI_STREAM;
    if (w == kFlv1) return FLV_STREAM;
    const auto box = peek.Word(4);
    if (!box) return UNDEF_STREAM;
    if (*box == kFtyp || *box == kMoov) return MP4_STREAM;
    return MPEG_SYSTEM_STREAM;
}

}  // namespace UMC
