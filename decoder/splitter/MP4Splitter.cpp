/*
 * Builds the MP4 splitter's layout through the container index under the "mov" name, adding yuy2
 * as packed YUY2.
 */
#include "MP4Splitter.h"

namespace UMC {

namespace {

const ContainerTagKind kMovieTagKinds[] = {
    {FourCC('y', 'u', 'y', '2'), PackedYuy2Kind()},
};

}  // namespace

Status MP4Splitter::BuildLayout(ContainerLayout& layout) {
    return BuildContainerIndex(*m_pReader, m_ReaderLock, "mov", kMovieTagKinds, layout);
}

}  // namespace UMC
