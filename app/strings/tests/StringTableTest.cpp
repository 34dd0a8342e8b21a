/*
 * Checks that loadString maps a table id to its English text and the id plus one to its Japanese
 * text, with misses giving nullptr. It also checks that the first non-empty locale variable alone
 * decides the interface language. Each language case creates EnvScope objects for all four
 * variables before asking.
 */
#include "StringTable.h"
#include "UiLanguage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "EnvScope.h"

namespace {

TEST(StringTable, EnglishAtTheIdAndJapaneseAtTheNext) {
    const struct {
        int id;
        const char* text;  // nullptr: not in the table
    } cases[] = {
        {app::IDS_ERROR, "Error"},
        {app::IDS_ERROR + 1, "エラー"},
        {app::IDS_NO_FOLDER, "Folder does not Exist."},
        {app::IDS_NO_FOLDER + 1, "フォルダが存在しません。"},
        {app::IDS_CONFIRM_STOP + 1, "録画を中止します。よろしいですか？"},
        {app::IDS_TIP_OPEN_FOLDER, "Open the explorer"},
        {app::IDS_ERROR + 2, nullptr},
        {0, nullptr},
    };
    for (const auto& c : cases) {
        const char* text = app::loadString(c.id);
        // A null expected text means the id must fall outside the table.
        if (!c.text) {
            EXPECT_EQ(text, nullptr) << c.id;
        } else {
            EXPECT_STREQ(text, c.text) << c.id;
        }
    }
}

TEST(UiLanguage, TheFirstLocaleVariableSetDecides) {
    const struct {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        bool japanese;
    } cases[] = {
        {"", "", "", "ja_JP.UTF-8", true},
        {"", "", "", "C", false},
        {"", "", "", "", false},
        {"", "C", "", "ja_JP.UTF-8", false},  // LC_ALL is read before LANG
        {"", "", "ja_JP.UTF-8", "en_US.UTF-8", true},
        {"ja:en", "en_US.UTF-8", "", "", true},
        {"en", "ja_JP.UTF-8", "", "", false},
        {"", "", "", "jv_ID", false},
    };
    for (const auto& c : cases) {
        testsupport::EnvScope language("LANGUAGE", c.language);
        testsupport::EnvScope lcAll("LC_ALL", c.lcAll);
        testsupport::EnvScope lcMessages("LC_MESSAGES", c.lcMessages);
        testsupport::EnvScope lang("LANG", c.lang);
        EXPECT_EQ(app::uiLanguageIsJapanese(), c.japanese)
            << c.language << "|" << c.lcAll << "|" << c.lcMessages << "|" << c.lang;
        // The offset is read under the same variables and must agree: 1 exactly when Japanese.
        EXPECT_EQ(app::uiLanguageOffset(), c.japanese ? 1 : 0);
    }
}

}  // namespace
