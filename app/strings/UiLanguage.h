// The language of the user interface, fixed at start: Japanese when the first of LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG that is set (and not empty) starts with "ja", English otherwise.
#pragma once

namespace app {

bool uiLanguageIsJapanese();
// What every string id is offset by: 1 for Japanese, 0 for English.
int uiLanguageOffset();

}  // namespace app
