// Strict numbers from text people write (INI files, command lines): the whole text is one number,
// finite, and within the range the caller allows. Integers are decimal or 0x hexadecimal. No
// blanks, no trailing units, no silent clamping: "abc", "5s", "nan", "-1" for an unsigned, and
// anything beyond the range are refused, so a mistyped value never turns into 0 or 2^64-1.
#pragma once

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace plat {

template <class T>
std::optional<T> parseNumber(std::string_view text, T low, T high) {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
    T value{};
    const char* first = text.data();
    const char* last = text.data() + text.size();
    std::from_chars_result result{};
    if constexpr (std::is_floating_point_v<T>) {
        result = std::from_chars(first, last, value, std::chars_format::general);
        if (result.ec == std::errc() && !std::isfinite(value)) return std::nullopt;
    } else {
        const bool negative = first != last && *first == '-';
        const char* digits = first + (negative ? 1 : 0);
        if (last - digits > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            // from_chars takes no prefix and no sign with base 16: parse the magnitude, then negate.
            std::make_unsigned_t<T> magnitude{};
            result = std::from_chars(digits + 2, last, magnitude, 16);
            if (result.ec != std::errc()) return std::nullopt;
            if constexpr (std::is_signed_v<T>) {
                const auto limit = static_cast<std::make_unsigned_t<T>>(std::numeric_limits<T>::max()) +
                                   (negative ? 1u : 0u);
                if (magnitude > limit) return std::nullopt;
                value = negative ? static_cast<T>(0 - magnitude) : static_cast<T>(magnitude);
            } else {
                if (negative && magnitude != 0) return std::nullopt;
                value = magnitude;
            }
        } else {
            result = std::from_chars(first, last, value, 10);
        }
    }
    if (result.ec != std::errc() || result.ptr != last || text.empty()) return std::nullopt;
    if (value < low || value > high) return std::nullopt;
    return value;
}

// The refusal people read: "<source>: <key>=<value> is not a number from <low> to <high>".
template <class T>
std::string numberRefusal(std::string_view source, std::string_view key, std::string_view value, T low,
                          T high) {
    std::ostringstream text;
    text.precision(15);  // whole limits such as 31536000 in full, not as 3.1536e+07
    if (!source.empty()) text << source << ": ";
    text << key << '=' << value << " is not a number from " << +low << " to " << +high;
    return text.str();
}

}  // namespace plat
