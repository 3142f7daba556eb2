// The host's keyboard layout from the X server's rules names and the system's
// keyboard settings, and which layouts count as Japanese.
#include <gtest/gtest.h>

#include <string>

#include "frontend/common/host_layout.h"

namespace mivoda {
namespace {

using namespace std::string_literals;

TEST(HostLayout, LayoutsFromTheXServersRulesNames) {
    const struct {
        std::string value;
        const char* layouts;
    } cases[] = {
        {"evdev\0pc105\0us\0\0\0"s, "us"},
        {"evdev\0jp106\0jp\0\0\0"s, "jp"},
        {"evdev\0pc105\0us,jp\0,\0grp:alt_shift_toggle\0"s, "us,jp"},
        {"base\0pc104\0 de \0nodeadkeys\0"s, "de"},  // no NUL after the last field
        {"evdev\0pc105\0"s, ""},                     // cut short
        {"evdev"s, ""},
        {""s, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(layouts_from_xkb_rules_names(c.value), c.layouts) << c.value;
}

TEST(HostLayout, LayoutsFromTheKeyboardSettingsFile) {
    const struct {
        const char* text;
        const char* layouts;
    } cases[] = {
        {"# KEYBOARD CONFIGURATION FILE\nXKBMODEL=\"pc105\"\nXKBLAYOUT=\"jp\"\nXKBVARIANT=\"\"\n", "jp"},
        {"XKBLAYOUT='us,jp'\n", "us,jp"},
        {"XKBLAYOUT=fr # comment\n", "fr"},
        {"  export XKBLAYOUT=\"de\"\r\n", "de"},
        {"XKBLAYOUT=\"us\"\nXKBLAYOUT=\"jp\"\n", "jp"},  // the last one wins, as in the shell
        {"#XKBLAYOUT=\"jp\"\nXKBMODEL=pc105\n", ""},
        {"XKBLAYOUTS=jp\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(layouts_from_keyboard_settings(c.text), c.layouts) << c.text;
}

TEST(HostLayout, TheFirstLayoutDecidesWhetherItIsJapanese) {
    const struct {
        const char* layouts;
        const char* first;
        bool japanese;
    } cases[] = {
        {"jp", "jp", true},     {"jp(kana)", "jp(kana)", true}, {"jp,us", "jp", true}, {"us,jp", "us", false},
        {" us ", "us", false},  {"de", "de", false},            {"", "", false},        {"jpn", "jpn", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(first_layout(c.layouts), c.first) << c.layouts;
        EXPECT_EQ(is_japanese_layout(first_layout(c.layouts)), c.japanese) << c.layouts;
    }
}

}  // namespace
}  // namespace mivoda
