// The desktop program's host shortcuts: the commands a key can run without the
// menus, each with the configuration key that holds its keys ("Shortcut" + name)
// and the keys it has by default. The keys are written as the toolkit's portable
// key-sequence text ("Ctrl+Shift+F5"); alternatives are separated by "; ", and an
// empty value leaves the command without a key. The default keys avoid Super (the
// desktops keep it for themselves: Super+F1-F4 switch desktops on several).
//
// To add a command: a name here (before Count), its row in kHostShortcutKeys, and
// what it does in the desktop's shortcut handler (and its label in the settings).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace mivoda {

enum class HostShortcut : uint8_t {
    FullScreen,
    OpenMenu,   // leaves the machine: frees the pointer and opens the first menu
    MouseMode,  // acts on the key's release
    LoadState1,
    LoadState2,
    LoadState3,
    LoadState4,
    SaveState1,
    SaveState2,
    SaveState3,
    SaveState4,
    Reset,
    NmiReset,
    ChooseFdd0,
    ChooseFdd1,
    EjectFdd0,
    EjectFdd1,
    Config,
    Quit,
    Pause,
    Turbo,  // No-Wait while its key is held
    Screenshot,
    Count
};

inline constexpr size_t kHostShortcuts = size_t(HostShortcut::Count);

struct HostShortcutKey {
    HostShortcut id;
    const char* name;  // the configuration key is "Shortcut" + name
    const char* keys;  // the default
};

// In command order.
inline constexpr HostShortcutKey kHostShortcutKeys[] = {
    {HostShortcut::FullScreen, "FullScreen", "Alt+Return; Alt+Enter"},
    {HostShortcut::OpenMenu, "OpenMenu", "F11"},
    {HostShortcut::MouseMode, "MouseMode", "F12"},
    {HostShortcut::LoadState1, "LoadState1", "Ctrl+Shift+F1"},
    {HostShortcut::LoadState2, "LoadState2", "Ctrl+Shift+F2"},
    {HostShortcut::LoadState3, "LoadState3", "Ctrl+Shift+F3"},
    {HostShortcut::LoadState4, "LoadState4", "Ctrl+Shift+F4"},
    {HostShortcut::SaveState1, "SaveState1", "Ctrl+Shift+F5"},
    {HostShortcut::SaveState2, "SaveState2", "Ctrl+Shift+F6"},
    {HostShortcut::SaveState3, "SaveState3", "Ctrl+Shift+F7"},
    {HostShortcut::SaveState4, "SaveState4", "Ctrl+Shift+F8"},
    {HostShortcut::Reset, "Reset", ""},
    {HostShortcut::NmiReset, "NmiReset", ""},
    {HostShortcut::ChooseFdd0, "ChooseFdd0", ""},
    {HostShortcut::ChooseFdd1, "ChooseFdd1", ""},
    {HostShortcut::EjectFdd0, "EjectFdd0", ""},
    {HostShortcut::EjectFdd1, "EjectFdd1", ""},
    {HostShortcut::Config, "Config", ""},
    {HostShortcut::Quit, "Quit", ""},
    {HostShortcut::Pause, "Pause", "Ctrl+Shift+F9"},
    {HostShortcut::Turbo, "Turbo", "Ctrl+Shift+F11"},
    {HostShortcut::Screenshot, "Screenshot", "Ctrl+Shift+F10"},
};
static_assert(std::size(kHostShortcutKeys) == kHostShortcuts);

constexpr bool host_shortcut_table_in_order() {
    for (size_t i = 0; i < kHostShortcuts; ++i)
        if (size_t(kHostShortcutKeys[i].id) != i) return false;
    return true;
}
static_assert(host_shortcut_table_in_order(), "kHostShortcutKeys must follow HostShortcut's order");

using HostShortcutTable = std::array<std::string, kHostShortcuts>;

inline HostShortcutTable default_host_shortcuts() {
    HostShortcutTable t;
    for (size_t i = 0; i < kHostShortcuts; ++i) t[i] = kHostShortcutKeys[i].keys;
    return t;
}

}  // namespace mivoda
