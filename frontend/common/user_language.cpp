/*
 * Chooses between Japanese and English from locale settings. The overload without parameters only
 * reads the environment; the one with parameters holds the rules, so it can run on any values.
 */
#include "frontend/common/user_language.h"

#include <cstdlib>

namespace mivoda {

namespace {

// The language part of a locale name: "ja" of "ja_JP.UTF-8".
std::string_view language_code(std::string_view name) { return name.substr(0, name.find_first_of("_-.@")); }

// An unset variable and an empty one both give an empty view. The view points into the environment
// itself, so it is good only until that variable changes.
std::string_view variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

}  // namespace

Language language_of_locale(std::string_view name) {
    return language_code(name) == "ja" ? Language::Japanese : Language::English;
}

Language language_from_environment(std::string_view lc_all, std::string_view lc_messages, std::string_view lang,
                                   std::string_view language_list) {
    const std::string_view locale = !lc_all.empty() ? lc_all : !lc_messages.empty() ? lc_messages : lang;
    // Comes before the list, so LANG=C with LANGUAGE=ja gives English.
    if (locale.empty() || locale == "C" || locale == "POSIX") return Language::English;
    // Entries in other languages are skipped: "de:ja:en" gives Japanese, while "de:fr" runs out
    // and leaves the choice to the locale.
    while (!language_list.empty()) {
        const size_t colon = language_list.find(':');
        const std::string_view code = language_code(language_list.substr(0, colon));
        if (code == "ja") return Language::Japanese;
        if (code == "en") return Language::English;
        language_list = colon == std::string_view::npos ? std::string_view() : language_list.substr(colon + 1);
    }
    return language_of_locale(locale);
}

Language language_from_environment() {
    return language_from_environment(variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG"),
                                     variable("LANGUAGE"));
}

}  // namespace mivoda
