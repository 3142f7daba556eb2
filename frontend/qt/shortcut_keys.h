// The host shortcuts as the desktop finds them in its key events: the keys of each
// command (core/host_shortcuts.h), read from the settings' texts, and what the
// settings and the menus call them.
#pragma once

#include <QCoreApplication>
#include <QKeyCombination>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <string>

#include "core/host_shortcuts.h"

class QKeyEvent;

namespace mivoda {

class ShortcutKeys {
    Q_DECLARE_TR_FUNCTIONS(ShortcutKeys)
public:
    // Takes the keys from the settings. A text the toolkit cannot read, and every
    // key combination past the first of a multi-key sequence, gives no key.
    void load(const HostShortcutTable& table);
    // The command a key press runs, if any: its key with Ctrl, Shift, Alt and Super
    // as held (the keypad's keys as the others).
    std::optional<HostShortcut> match(const QKeyEvent& event) const;
    const QList<QKeyCombination>& keys(HostShortcut s) const { return keys_[size_t(s)]; }

    // A settings text as key combinations, and back (portable text, "; " between).
    static QList<QKeyCombination> parse(const std::string& text);
    static std::string format(const QList<QKeyCombination>& keys);
    // The keys as the user reads them ("Ctrl+Shift+F5, Pause"); empty for none.
    static QString display_text(const QList<QKeyCombination>& keys);
    // The command's name in the settings.
    static QString label(HostShortcut s);
    // The combination of a key event, for matching and for recording one.
    static QKeyCombination combination(const QKeyEvent& event);
    // A key event that is only a modifier (Shift, Ctrl ...), which no shortcut is.
    static bool is_modifier_key(int key);

private:
    std::array<QList<QKeyCombination>, kHostShortcuts> keys_;
};

}  // namespace mivoda
