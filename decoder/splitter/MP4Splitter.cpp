#include "MP4Splitter.h"

namespace UMC {

namespace {

const ContainerTagKind kMovieTagKinds[] = {
    {FourCC('y', 'u', 'y', '2'), PackedYuy2Kind()},
};

}  // namespace

std::span<const ContainerTagKind> MP4Splitter::TagKinds() const { return kMovieTagKinds; }

}  // namespace UMC
