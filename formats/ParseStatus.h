// What a stream parser made of the bytes it was given. Parsers fill a struct and return one of
// these; what to tell the user about it is the caller's business.
#pragma once

#include <cstdint>

namespace fmt {

enum class ParseStatus : uint8_t {
    NeedMore,  // the bytes end before the structure does
    Invalid,   // the bytes present are not this structure
    Ok,
};

}  // namespace fmt
