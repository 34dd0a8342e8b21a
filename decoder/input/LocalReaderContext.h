// What the player hands the reader factory for the next pipeline: the path of the file to play
// (empty for a pushed stream).
#pragma once

#include <cstddef>

#include "ClassIdentity.h"

namespace UMC {

class LocalReaderContext : public KitObject {
    UMC_CLASS_IDENTITY(LocalReaderContext, KitObject)
public:
    static constexpr size_t kPathCapacity = 512;  // characters, the terminator included
    char16_t m_szFileName[kPathCapacity] = {};
};

}  // namespace UMC
