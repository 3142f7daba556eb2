// The user's language, as the locale settings of the environment name it, for the
// programs' texts outside the toolkit (the headless runner, the command lines).
#pragma once

#include <string_view>

#include "core/language.h"

namespace mivoda {

// The language a locale name asks for: Japanese for "ja" and "ja_JP.UTF-8",
// "ja_JP@...", "ja-JP"; English for anything else ("C", "POSIX", "en_US.UTF-8", "").
Language language_of_locale(std::string_view name);

// The environment's choice, read as the C library and Qt read it: the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty names the locale; unless
// that is "C" or "POSIX", LANGUAGE (a list such as "ja:en") goes first, and its
// first English or Japanese entry decides.
Language language_from_environment();
// The same from the given values (empty for an unset variable), for tests.
Language language_from_environment(std::string_view lc_all, std::string_view lc_messages, std::string_view lang,
                                   std::string_view language_list);

}  // namespace mivoda
