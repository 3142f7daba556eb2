// The languages the program speaks to the user in, and the machine's texts in
// each of them. A text the machine shows (a message box, a question, a progress
// line, a report) is a Text: its English and its Japanese side by side, so that
// both programs (the desktop and the headless runner) have every translation
// without a toolkit or a catalogue to find at run time. The front end chooses the
// language from the user's locale; whoever shows a text asks for it `in` that
// language. The desktop's own widgets are translated by the toolkit instead.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace mivoda {

enum class Language : uint8_t { English, Japanese };

namespace text_detail {

// The printf conversions of a format in order ("%s", "%02X" ... give 's', 'X'),
// so that a translation takes the same arguments as its English.
consteval bool same_conversions(const char* a, const char* b) {
    auto next = [](const char*& p) -> char {
        for (; *p; ++p) {
            if (*p != '%') continue;
            ++p;
            if (*p == '%') continue;  // a percent sign, not a conversion
            while (*p && (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '.' || (*p >= '0' && *p <= '9') ||
                          *p == 'l' || *p == 'h' || *p == 'z'))
                ++p;
            if (!*p) return '?';
            return *p++;
        }
        return '\0';
    };
    for (;;) {
        const char ca = next(a), cb = next(b);
        if (ca != cb) return false;
        if (ca == '\0') return true;
    }
}

}  // namespace text_detail

struct Text {
    const char* english;
    const char* japanese;

    // Both texts must be there and take the same printf arguments; a pair that
    // does not does not compile.
    consteval Text(const char* en, const char* ja) : english(en), japanese(ja) {
        if (!en || !ja || !*en || !*ja) throw "a text needs its English and its Japanese";
        if (!text_detail::same_conversions(en, ja)) throw "a translation must take the same arguments";
    }

    const char* in(Language language) const { return language == Language::Japanese ? japanese : english; }
};

// `format` with each "%s" replaced by the next of `values` in turn; a "%s" with no
// value left stays as it is.
std::string fill_text(std::string_view format, std::initializer_list<std::string_view> values);

}  // namespace mivoda
