/*
 * Maps each Kessa composite mode 0..8 to its settings of functions 0x10, 0x02 and 0x16 and back,
 * from one table whose row index equals its mode.
 */
#include "CompositeMode.h"

#include <array>
#include <cstddef>

namespace capture::avc {

namespace {

// clang-format off
constexpr std::array<CompositeSettings, COMPOSITE_MODE_COUNT> kModes = {{
    // mode fn10 fn02 fn16 fn16 distinguishes
    {0, 0, 0, 0, false},
    {1, 0, 1, 0, false},
    {2, 1, 0, 0, false},
    {3, 2, 0, 0, false},
    {4, 3, 0, 0, false},
    {5, 3, 1, 0, true},
    {6, 3, 1, 1, true},
    {7, 4, 1, 0, false},
    {8, 5, 1, 0, false},
}};
// clang-format on
static_assert(
    [] {
        for (size_t i = 0; i < kModes.size(); ++i)
            if (kModes[i].mode != static_cast<int32_t>(i)) return false;
        return true;
    }(),
    "rows in mode order");

}  // namespace

const CompositeSettings* findCompositeMode(int32_t mode) {
    if (mode < 0 || mode >= COMPOSITE_MODE_COUNT) return nullptr;
    // Indexing by mode holds because the static_assert above checks that row i holds mode i.
    return &kModes[static_cast<size_t>(mode)];
}

int32_t MapCompositeMode(int32_t fn02, int32_t fn10, int32_t fn16) {
    for (const CompositeSettings& row : kModes) {
        // The first matching row wins. With fn02 1 and fn10 3, fn16 1 gives 6 and fn16 2 gives -1,
        // since both such rows check fn16. fn02 1, fn10 4 gives 7 for any fn16.
        if (row.fn10 == fn10 && row.fn02 == fn02 && (!row.fn16Distinguishes || row.fn16 == fn16))
            return row.mode;
    }
    return -1;
}

}  // namespace capture::avc
