/*
 * Turns the texts of the host shortcut table into Qt key combinations and finds the command a key
 * press asks for. `load` parses one text per command into `keys_`; `match` reduces each key event
 * to the same form and searches that array, so it finds nothing until `load` has run. Parsing and
 * matching share one test for keys that cannot be a shortcut. The remaining functions turn
 * combinations back into settings text or into text for the user.
 */
#include "frontend/qt/shortcut_keys.h"

#include <QKeyEvent>

namespace mivoda {

namespace {

// Qt puts further flags in an event, such as KeypadModifier; left in, they would make the keypad's
// 5 differ from a stored plain 5.
constexpr Qt::KeyboardModifiers kShortcutModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

}  // namespace

// Replaces the list of every command, so loading again leaves no keys of the earlier table.
void ShortcutKeys::load(const HostShortcutTable& table) {
    for (size_t i = 0; i < kHostShortcuts; ++i) keys_[i] = parse(table[i]);
}

QKeyCombination ShortcutKeys::combination(const QKeyEvent& event) {
    return QKeyCombination(event.modifiers() & kShortcutModifiers, Qt::Key(event.key()));
}

bool ShortcutKeys::is_modifier_key(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    // Key_unknown and 0 name no key, so they are refused along with the modifiers.
    case Qt::Key_unknown:
    case 0: return true;
    default: return false;
    }
}

std::optional<HostShortcut> ShortcutKeys::match(const QKeyEvent& event) const {
    if (is_modifier_key(event.key())) return std::nullopt;
    const QKeyCombination pressed = combination(event);
    // Commands are searched in the order of HostShortcut, so a combination given to two of them
    // runs the earlier one.
    for (size_t i = 0; i < kHostShortcuts; ++i)
        if (keys_[i].contains(pressed)) return HostShortcut(i);
    return std::nullopt;
}

QList<QKeyCombination> ShortcutKeys::parse(const std::string& text) {
    QList<QKeyCombination> keys;
    for (const QKeySequence& seq : QKeySequence::listFromString(QString::fromStdString(text), QKeySequence::PortableText)) {
        if (seq.isEmpty()) continue;
        const QKeyCombination k = seq[0];
        // A repeated combination is kept once: "F5; F5; F6" gives F5 and F6.
        if (k.key() == Qt::Key_unknown || is_modifier_key(k.key()) || keys.contains(k)) continue;
        keys.push_back(k);
    }
    return keys;
}

std::string ShortcutKeys::format(const QList<QKeyCombination>& keys) {
    QList<QKeySequence> list;
    for (const QKeyCombination& k : keys) list.push_back(QKeySequence(k));
    return QKeySequence::listToString(list, QKeySequence::PortableText).toStdString();
}

QString ShortcutKeys::display_text(const QList<QKeyCombination>& keys) {
    QStringList parts;
    for (const QKeyCombination& k : keys) parts.push_back(QKeySequence(k).toString(QKeySequence::NativeText));
    return parts.join(QStringLiteral(", "));
}

QString ShortcutKeys::label(HostShortcut s) {
    switch (s) {
    case HostShortcut::FullScreen: return tr("Full screen on or off");
    case HostShortcut::OpenMenu: return tr("Leave the machine: free the pointer and open the menus");
    case HostShortcut::MouseMode: return tr("Mouse Mode on or off (in a window)");
    case HostShortcut::LoadState1: return tr("Load state from slot 1");
    case HostShortcut::LoadState2: return tr("Load state from slot 2");
    case HostShortcut::LoadState3: return tr("Load state from slot 3");
    case HostShortcut::LoadState4: return tr("Load state from slot 4");
    case HostShortcut::SaveState1: return tr("Save state to slot 1");
    case HostShortcut::SaveState2: return tr("Save state to slot 2");
    case HostShortcut::SaveState3: return tr("Save state to slot 3");
    case HostShortcut::SaveState4: return tr("Save state to slot 4");
    case HostShortcut::Reset: return tr("Reset");
    case HostShortcut::NmiReset: return tr("NMI reset");
    case HostShortcut::ChooseFdd0: return tr("Choose the disk of FDD0");
    case HostShortcut::ChooseFdd1: return tr("Choose the disk of FDD1");
    case HostShortcut::EjectFdd0: return tr("Eject FDD0");
    case HostShortcut::EjectFdd1: return tr("Eject FDD1");
    case HostShortcut::Config: return tr("Settings");
    case HostShortcut::Quit: return tr("Quit");
    case HostShortcut::Pause: return tr("Pause on or off");
    case HostShortcut::Turbo: return tr("Turbo: No-Wait while the key is held");
    case HostShortcut::Screenshot: return tr("Save a screenshot");
    // Without a default, a compiler that checks enum switches can point out a command that has no
    // label.
    case HostShortcut::Count: break;
    }
    return {};
}

}  // namespace mivoda
