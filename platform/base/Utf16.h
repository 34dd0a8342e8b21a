// UTF-16 text at library boundaries, UTF-8 at file-system calls.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "PlatformExport.h"

namespace plat {

// Invalid sequences become U+FFFD.
PLAT_BASE_API std::string toUtf8(std::u16string_view text);
PLAT_BASE_API std::u16string fromUtf8(std::string_view text);

// Copies text into a fixed array of `capacity` characters, always zero-terminated, never splitting
// a surrogate pair. Returns the number of characters copied (without the terminator).
PLAT_BASE_API size_t copyBounded(char16_t* dest, size_t capacity, std::u16string_view text);

// The text of a fixed array: up to the first zero character or `capacity` characters.
PLAT_BASE_API std::u16string_view fixedText(const char16_t* text, size_t capacity);

// Length of a zero-terminated UTF-16 text (null gives 0).
PLAT_BASE_API size_t length16(const char16_t* text);

}  // namespace plat
