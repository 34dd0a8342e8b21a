// UTF-16 <-> UTF-8 conversion and fixed-array helpers for the UTF-16 texts of the library
// interfaces.
#include "Utf16.h"

namespace plat {
namespace {

// U+FFFD, written in place of every invalid unit or sequence.
constexpr char32_t REPLACEMENT = 0xFFFD;

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Takes a code point below 0x110000 and writes 1 to 4 bytes; U+00E9, for example, gives C3 A9.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        // Above U+FFFF a pair is written: U+1F600 less 0x10000 is 0xF600, which gives D83D then
        // DE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (cp >> 10));
        out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
    }
}

// Decodes one UTF-8 sequence at text[i], advancing i; malformed, overlong, surrogate and
// out-of-range sequences give U+FFFD and consume one byte.
char32_t decodeUtf8(std::string_view text, size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    size_t extra = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return REPLACEMENT;
    }
    // Fewer bytes are left than the lead announces, as with a lone E2 at the end.
    if (text.size() - i <= extra) {
        ++i;
        return REPLACEMENT;
    }
    for (size_t k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        // A byte that is not 10xxxxxx ends the sequence early. Only the lead is consumed, so that
        // byte is decoded on its own next.
        if ((c & 0xC0) != 0x80) {
            ++i;
            return REPLACEMENT;
        }
        cp = cp << 6 | (c & 0x3F);
    }
    // Catches overlong forms such as C0 80 (0 is below the minimum 0x80), leads F5 to F7 that go
    // past U+10FFFF, and encoded surrogates.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return REPLACEMENT;
    }
    i += extra + 1;
    return cp;
}

}  // namespace

std::string toUtf8(std::u16string_view text) {
    std::string out;
    // One byte per unit is a lower bound; the string grows past it for non-ASCII text.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A high surrogate followed by a low one makes one code point, and both units are
        // consumed.
        if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            appendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            appendUtf8(out, REPLACEMENT);
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

std::u16string fromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    // decodeUtf8 advances i by at least one each time, so the loop ends.
    for (size_t i = 0; i < text.size();) appendUtf16(out, decodeUtf8(text, i));
    return out;
}

size_t copyBounded(char16_t* dest, size_t capacity, std::u16string_view text) {
    if (!dest || capacity == 0) return 0;
    // Room is kept for the terminator, so capacity 4 copies at most 3 units.
    size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    // Cutting between the halves of a pair would leave a lone high surrogate at the end.
    if (n > 0 && n < text.size() && isHighSurrogate(text[n - 1]) && isLowSurrogate(text[n])) --n;
    // For capacity 4 and "ab" followed by a pair, n is first 3, which cuts the pair, so it drops
    // to 2 and "ab" is copied.
    text.copy(dest, n);
    dest[n] = u'\0';
    return n;
}

std::u16string_view fixedText(const char16_t* text, size_t capacity) {
    if (!text) return {};
    // Stops at capacity when the array holds no zero, so a full array needs no terminator.
    size_t n = 0;
    while (n < capacity && text[n] != u'\0') ++n;
    return {text, n};
}

// Without null the text must end in a zero unit, since nothing else stops the count.
size_t length16(const char16_t* text) {
    if (!text) return 0;
    size_t n = 0;
    while (text[n] != u'\0') ++n;
    return n;
}

}  // namespace plat
