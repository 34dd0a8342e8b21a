/*
 * Gives the AVS elementary splitter its start-code roles and its sequence-header reading. The
 * generic splitter cuts units by the roles in kRoles, and ParseSequence turns the sequence header
 * into width, height and frame rate.
 */
#include "AVSSplitter.h"

#include "AvsSequenceHeader.h"

namespace UMC {

namespace {

// Slices (0x00..0xAF) and the sequence end are part of their picture.
constexpr StartCodeRole kRoles[] = {
    {fmt::AVS_VIDEO_SEQUENCE_START, fmt::AVS_VIDEO_SEQUENCE_START, UnitRole::SequenceHeader},
    {fmt::AVS_USER_DATA, fmt::AVS_USER_DATA, UnitRole::Header},
    {fmt::AVS_I_PICTURE, fmt::AVS_I_PICTURE, UnitRole::KeyPicture},
    {fmt::AVS_EXTENSION, fmt::AVS_EXTENSION, UnitRole::Header},
    {fmt::AVS_PB_PICTURE, fmt::AVS_PB_PICTURE, UnitRole::Picture},
    {fmt::AVS_VIDEO_EDIT, fmt::AVS_VIDEO_EDIT, UnitRole::Header},
};
constexpr ElementaryFormat kFormat{kRoles, false};

}  // namespace

const ElementaryFormat& AVSSplitter::Format() const { return kFormat; }

std::optional<ElementarySplitter::Sequence> AVSSplitter::ParseSequence(
    std::span<const uint8_t> header) const {
    const auto parsed = fmt::ParseAvsSequenceHeader(header);
    // A header that does not parse yields no sequence.
    if (!parsed) return std::nullopt;
    return Sequence{parsed->width, parsed->height, parsed->frameRate};
}

}  // namespace UMC
