// What the main dialog needs of the two libraries: load both (capture first), reach them through
// their function tables, unload both (decoder first). Tests put fakes in the tables.
#pragma once

#include "LibraryFunctions.h"

namespace app {

class LibrarySet {
public:
    virtual ~LibrarySet() = default;
    // Loads and binds the capture library, then the decoder library. A failure leaves the affected
    // table partly or wholly null; the dialog goes on and skips what is unbound.
    virtual void load() = 0;
    // Unloads the decoder library, then the capture library.
    virtual void unload() = 0;
    virtual const CaptureFunctions& capture() const = 0;
    virtual const DecoderFunctions& decoder() const = 0;
};

}  // namespace app
