// Export names in binding order, each with the table slot it fills. The order decides which
// pointers are bound when a name is missing: those before it.
#pragma once

#include <span>

#include "LibraryFunctions.h"

namespace app {

template <class Table>
struct ExportSlot {
    const char* name;
    void (*assign)(Table& table, void* address);
};

std::span<const ExportSlot<CaptureFunctions>> captureExports();
std::span<const ExportSlot<DecoderFunctions>> decoderExports();

}  // namespace app
