/*
 * Supplies ElementarySplitter with the VC-1 start-code role table and a parser that turns a
 * sequence header into width, height and frame rate.
 */
#include "Smpte421MSplitter.h"

#include "Vc1SequenceHeader.h"

namespace UMC {

namespace {

// Fields and slices are part of their frame.
constexpr StartCodeRole kRoles[] = {
    {fmt::VC1_FRAME, fmt::VC1_FRAME, UnitRole::Picture},
    {fmt::VC1_ENTRY_POINT, fmt::VC1_ENTRY_POINT, UnitRole::RandomAccessHeader},
    {fmt::VC1_SEQUENCE_HEADER, fmt::VC1_SEQUENCE_HEADER, UnitRole::SequenceHeader},
    {fmt::VC1_FRAME_USER_DATA, fmt::VC1_SEQUENCE_USER_DATA, UnitRole::Header},
};
// Static storage lets Format hand out a reference that outlives every call.
constexpr ElementaryFormat kFormat{kRoles, true};

}  // namespace

const ElementaryFormat& Smpte421MSplitter::Format() const { return kFormat; }

std::optional<ElementarySplitter::Sequence> Smpte421MSplitter::ParseSequence(
    std::span<const uint8_t> header) const {
    const auto parsed = fmt::ParseVc1SequenceHeader(header);
    // A header the parser rejects gives no sequence.
    if (!parsed) return std::nullopt;
    return Sequence{parsed->width, parsed->height, parsed->frameRate};
}

}  // namespace UMC
