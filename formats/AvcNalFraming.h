// H.264 NAL unit framing (ISO/IEC 14496-15): the decoder configuration record (avcC) of an MP4
// sample entry, and samples whose NAL units carry 4-byte big-endian length prefixes, turned into
// the byte-stream form of ITU-T H.264 Annex B (start code 00 00 00 01 before every unit).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace fmt {

// The sequence and picture parameter sets of an avcC record, each behind a start code; empty when
// the record is cut short or holds none.
std::vector<uint8_t> AvcParameterSetsAnnexB(std::span<const uint8_t> avcC);

// Replaces every 4-byte length prefix of the sample by a start code, in place, walking unit by
// unit while at least 5 bytes remain. False when a prefix claims more bytes than the sample has
// (the units before it are replaced, nothing past the sample is touched).
bool ReplaceLengthPrefixes(std::span<uint8_t> sample);

}  // namespace fmt
