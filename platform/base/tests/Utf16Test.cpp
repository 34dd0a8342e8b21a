/*
 * Tests the conversion between UTF-16 and UTF-8, where malformed input becomes U+FFFD. It also
 * tests the helpers for fixed-size UTF-16 buffers: a bounded copy that always ends with a zero and
 * never stops inside a surrogate pair, and a read that stops at a zero or at the capacity.
 */
#include "Utf16.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf16, RoundTripsEveryPlane) {
    // The text needs one-, two-, three- and four-byte UTF-8 forms; the last is a code point above
    // U+FFFF, held as a surrogate pair in UTF-16.
    const std::u16string text = u"Rec \u00e9\u65e5\u672c \U0001F3A5 end";
    EXPECT_EQ(plat::toUtf8(text), "Rec \xc3\xa9\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xa5 end");
    EXPECT_EQ(plat::fromUtf8(plat::toUtf8(text)), text);
}

TEST(Utf16, InvalidSequencesBecomeReplacementCharacters) {
    struct Case {
        std::string utf8;
        std::u16string expected;
    };
    // Each byte of an overlong, surrogate or out-of-range sequence becomes its own U+FFFD, while a
    // sequence cut off at the end becomes a single one.
    const Case cases[] = {
        {"a\x80z", u"a\uFFFDz"},                            // lone continuation byte
        {"a\xc3", u"a\uFFFD"},                              // truncated sequence at the end
        {"\xc0\xaf", u"\uFFFD\uFFFD"},                      // overlong '/'
        {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
        {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(plat::fromUtf8(c.utf8), c.expected) << c.utf8;

    // An unpaired surrogate in UTF-16 becomes U+FFFD in UTF-8, and the text after it is kept.
    EXPECT_EQ(plat::toUtf8(std::u16string(1, u'\xD800') + u"x"), "\xef\xbf\xbdx");  // lone high surrogate
    EXPECT_EQ(plat::toUtf8(std::u16string(1, u'\xDC00')), "\xef\xbf\xbd");          // lone low surrogate
}

TEST(Utf16, BoundedCopyNeverSplitsASurrogatePair) {
    // "ab" + U+1F3A5 (two units) + "c": capacity 4 leaves room for 3 units, which would end
    // between the halves of the pair.
    const std::u16string text = u"ab\U0001F3A5c";
    struct Case {
        size_t capacity;
        std::u16string expected;
    };
    const Case cases[] = {
        {4, u"ab"}, {5, u"ab\U0001F3A5"}, {6, text}, {64, text}, {1, u""},
    };
    for (const auto& c : cases) {
        char16_t dest[64];
        // The '#' fill makes any write past the capacity visible.
        std::fill(std::begin(dest), std::end(dest), u'#');
        const size_t n = plat::copyBounded(dest, c.capacity, text);
        EXPECT_EQ(n, c.expected.size()) << c.capacity;
        EXPECT_EQ(std::u16string(dest, n), c.expected) << c.capacity;
        EXPECT_EQ(dest[n], u'\0') << c.capacity;
        if (c.capacity < 64) {
            EXPECT_EQ(dest[c.capacity], u'#') << "wrote past the capacity";
        }
    }
    char16_t untouched = u'#';
    // With capacity 0, nothing is written, not even a terminator.
    EXPECT_EQ(plat::copyBounded(&untouched, 0, text), 0u);
    EXPECT_EQ(untouched, u'#');
}

TEST(Utf16, FixedTextStopsAtZeroOrCapacity) {
    const char16_t full[3] = {u'a', u'b', u'c'};  // no terminator
    EXPECT_EQ(plat::fixedText(full, 3), u"abc");
    const char16_t shortText[4] = {u'a', u'\0', u'x', u'\0'};
    EXPECT_EQ(plat::fixedText(shortText, 4), u"a");
    EXPECT_EQ(plat::length16(u"path"), 4u);
    EXPECT_EQ(plat::length16(nullptr), 0u);
}

}  // namespace
