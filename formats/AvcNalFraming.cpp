/*
 * Converts H.264 data from MP4 framing to Annex B byte-stream form. AvcParameterSetsAnnexB skips
 * the five fixed bytes of avcC. It then takes the SPS count from the low 5 bits of the next byte
 * and the PPS count from the whole byte after the SPS list, copying each 16-bit-length set behind
 * a start code. ReplaceLengthPrefixes works in place, because a 4-byte prefix and a 4-byte start
 * code have the same size.
 */
#include "AvcNalFraming.h"

#include "ByteReader.h"

namespace fmt {

namespace {

constexpr uint8_t kStartCode[] = {0, 0, 0, 1};
constexpr size_t kLengthPrefixSize = 4;
constexpr uint8_t kNumSpsMask = 0x1F;  // numOfSequenceParameterSets: the low 5 bits

// `count` parameter sets of 16-bit length each, appended behind start codes; false when cut.
bool TakeParameterSets(ByteReader& r, unsigned count, std::vector<uint8_t>& out) {
    for (unsigned i = 0; i < count; ++i) {
        const uint16_t length = r.u16be();
        std::span<const uint8_t> unit = r.take(length);
        // A zero-length set is treated like a cut record, so the whole result becomes empty.
        if (r.failed() || unit.empty()) return false;
        out.insert(out.end(), std::begin(kStartCode), std::end(kStartCode));
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return true;
}

}  // namespace

std::vector<uint8_t> AvcParameterSetsAnnexB(std::span<const uint8_t> avcC) {
    ByteReader r(avcC);
    // configurationVersion, AVCProfileIndication, profile_compatibility, AVCLevelIndication,
    // lengthSizeMinusOne.
    r.skip(5);
    std::vector<uint8_t> out;
    if (!TakeParameterSets(r, r.u8() & kNumSpsMask, out)) return {};
    // The second check also catches a PPS count byte that was read past the end of the record.
    if (!TakeParameterSets(r, r.u8(), out) || r.failed()) return {};
    return out;
}

bool ReplaceLengthPrefixes(std::span<uint8_t> sample) {
    size_t pos = 0;
    // Fewer than 5 bytes cannot hold a prefix plus any payload, so a tail of 4 bytes or less is
    // left unchanged.
    while (sample.size() - pos > kLengthPrefixSize) {
        const uint64_t length = uint64_t{sample[pos]} << 24 | uint64_t{sample[pos + 1]} << 16 |
                                uint64_t{sample[pos + 2]} << 8 | sample[pos + 3];
        // The length is checked against the bytes after the prefix, so pos never passes
        // sample.size().
        if (length > sample.size() - pos - kLengthPrefixSize) return false;
        for (size_t i = 0; i < kLengthPrefixSize; ++i) sample[pos + i] = kStartCode[i];
        pos += kLengthPrefixSize + length;
    }
    return true;
}

}  // namespace fmt
