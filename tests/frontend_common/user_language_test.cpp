// The user's language as the environment's locale settings name it.
#include <gtest/gtest.h>

#include "frontend/common/user_language.h"

namespace mivoda {
namespace {

// Checks how four environment settings choose between English and Japanese, and how a single
// locale name is read. The first setting that is not empty, in the order lc_all, lc_messages,
// lang, gives the locale. Unless that is the C locale, the language list is then searched in order
// and its first supported entry wins.
TEST(UserLanguage, TheLocaleSettingsDecideAsTheCLibraryReadsThem) {
    // With "fr:ja_JP" the unsupported French is passed over and Japanese chosen, even though the
    // locale is German.
    struct Case {
        const char *lc_all, *lc_messages, *lang, *language_list;
        Language expected;
    } cases[] = {
        {"", "", "", "", Language::English},
        {"", "", "C", "", Language::English},
        {"", "", "C.UTF-8", "", Language::English},
        {"", "", "POSIX", "ja", Language::English},  // LANGUAGE does not count in the C locale
        {"", "", "en_US.UTF-8", "", Language::English},
        {"", "", "ja_JP.UTF-8", "", Language::Japanese},
        {"", "", "ja_JP.eucJP", "", Language::Japanese},
        {"", "", "ja", "", Language::Japanese},
        {"", "", "jam_JM", "", Language::English},  // another language that starts the same
        {"", "ja_JP.UTF-8", "en_US.UTF-8", "", Language::Japanese},
        {"en_GB.UTF-8", "ja_JP.UTF-8", "ja_JP.UTF-8", "", Language::English},
        {"C", "", "ja_JP.UTF-8", "", Language::English},
        {"", "", "en_US.UTF-8", "ja:en", Language::Japanese},
        {"", "", "ja_JP.UTF-8", "en_GB:ja", Language::English},
        {"", "", "ja_JP.UTF-8", "fr:de", Language::Japanese},  // neither listed: the locale
        {"", "", "de_DE.UTF-8", "fr:ja_JP", Language::Japanese},
    };
    for (const Case& c : cases) {
        // The cases have no names, so the four settings joined by bars identify a failing one.
        SCOPED_TRACE(std::string(c.lc_all) + "|" + c.lc_messages + "|" + c.lang + "|" + c.language_list);
        EXPECT_EQ(language_from_environment(c.lc_all, c.lc_messages, c.lang, c.language_list), c.expected);
    }
}

// The language code may end at an underscore, a hyphen, an at sign or the end of the name; an
// empty name means English.
TEST(UserLanguage, LocaleNames) {
    EXPECT_EQ(language_of_locale("ja_JP.UTF-8"), Language::Japanese);
    EXPECT_EQ(language_of_locale("ja-JP"), Language::Japanese);
    EXPECT_EQ(language_of_locale("ja@cjk"), Language::Japanese);
    EXPECT_EQ(language_of_locale("en_US"), Language::English);
    EXPECT_EQ(language_of_locale(""), Language::English);
}

}  // namespace
}  // namespace mivoda
