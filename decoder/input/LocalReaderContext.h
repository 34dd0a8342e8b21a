// What the player hands the reader factory for the next pipeline: the path of the file to play
// (empty for a pushed stream) and where in it playing starts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ClassIdentity.h"

namespace UMC {

class LocalReaderContext : public KitObject {
    UMC_CLASS_IDENTITY(LocalReaderContext, KitObject)
public:
    static constexpr size_t kPathCapacity = 512;  // characters, the terminator included
    char16_t m_szFileName[kPathCapacity] = {};
    // The byte the reader takes as the file's start: a file whose program changed part-way is
    // played on from where the new program begins, as a file of its own.
    uint64_t m_uStart = 0;
};

}  // namespace UMC
