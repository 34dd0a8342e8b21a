// Language of the user interface from the locale variables, in the order gettext reads them.
#include "UiLanguage.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace app {

bool uiLanguageIsJapanese() {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return std::strncmp(value, "ja", 2) == 0;
    }
    return false;
}

int uiLanguageOffset() { return uiLanguageIsJapanese() ? 1 : 0; }

}  // namespace app
