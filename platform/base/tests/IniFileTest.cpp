/*
 * Tests IniFile's parsing, lookup, editing in place and saving. Names of sections and keys compare
 * without case, values are trimmed unless quoted, and the first match of a section or key wins.
 */
#include "IniFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

TEST(IniFile, ReadsWithProfileRules) {
    plat::IniFile ini;
    // The text starts with a UTF-8 byte order mark, which parse must skip so the first line is
    // still read as a comment. The key before any section belongs to none. The later "[deck]" only
    // repeats Deck in other case, so it neither overrides Name nor appears again in sections().
    ini.parse(
        "\xEF\xBB\xBF"
        "; comment=not a key\r\n"
        "orphan=ignored\r\n"
        "[Deck]\r\n"
        "  Name = Studio Deck  \r\n"
        "name=second wins nothing\r\n"
        "Quoted=\"  spaced  \"\r\n"
        "Speed=-12x\r\n"
        "Empty=\r\n"
        "[deck]\r\n"
        "Name=later section\r\n"
        "[Other]\n"
        "Name=other\n");

    struct Case {
        const char* section;
        const char* key;
        const char* expected;  // nullptr: missing
    };
    const Case cases[] = {
        {"deck", "NAME", "Studio Deck"},  // case-insensitive, trimmed, first match wins
        {"Deck", "quoted", "  spaced  "}, {"Deck", "Empty", ""},      {"Deck", "orphan", nullptr},
        {"Deck", "comment", nullptr},     {"OTHER", "name", "other"}, {"Missing", "Name", nullptr},
    };
    for (const Case& c : cases) {
        auto v = ini.value(c.section, c.key);
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        if (c.expected == nullptr) {
            EXPECT_FALSE(v.has_value());
        } else {
            ASSERT_TRUE(v.has_value());
            EXPECT_EQ(*v, c.expected);
        }
    }
    EXPECT_EQ(ini.getInt("Deck", "Speed", 7), -12);
    // "Studio Deck" has no leading number and gives 0, not the default. "-12x" gives -12 from its
    // leading digits.
    EXPECT_EQ(ini.getInt("Deck", "Name", 7), 0);
    EXPECT_EQ(ini.getInt("Deck", "Missing", 7), 7);
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Deck", "Other"}));
    EXPECT_EQ(ini.keys("DECK"), (std::vector<std::string>{"Name", "Quoted", "Speed", "Empty"}));
}

TEST(IniFile, WritesInPlaceAppendsToSectionAndFile) {
    plat::IniFile ini;
    ini.parse("[A]\nKey=1\nOther=2\n\n; trailer\n[B]\nX=1\n");
    ini.setString("a", "KEY", "9");  // replaced in place, keeps its spelling
    ini.setString("A", "New", "3");  // after A's last entry, before the blank line
    ini.setString("C", "Z", "4");    // new section at the end
    // The blank line and the comment stay after A's last entry, and the new section C goes after
    // B.
    EXPECT_EQ(ini.text(), "[A]\nKey=9\nOther=2\nNew=3\n\n; trailer\n[B]\nX=1\n[C]\nZ=4\n");
}

TEST(IniFile, SaveAndLoadRoundTrip) {
    char dir[] = "/tmp/inifileXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/t.ini";
    plat::IniFile out;
    out.setString("S", "K", "v");
    ASSERT_TRUE(out.save(path));
    plat::IniFile in;
    ASSERT_TRUE(in.load(path));
    EXPECT_EQ(in.getString("s", "k"), "v");
    // A failed load leaves the object empty, as the next check shows.
    EXPECT_FALSE(in.load(std::string(dir) + "/missing.ini"));
    EXPECT_TRUE(in.sections().empty());
    std::remove(path.c_str());
    rmdir(dir);
}

}  // namespace
