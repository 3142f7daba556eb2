/*
 * Turns Qt key events into the host keys used by the rest of the program, and decides whether keys
 * go by position or by character. translate_key_event() prefers the native scan code and falls
 * back to host_key_for_qt_key(), which tries the keypad, the function keys, a table and finally
 * the printable characters. typed_key() gives the character reading of the same event, or says
 * that the position should decide. The host's layout is searched for once, from several sources in
 * order, and character_mode() uses the result for the automatic mode.
 */
#include "frontend/qt/key_translation.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLocale>
#include <cstdlib>
#include <fstream>
#include <iterator>

#ifdef MIVODA_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

#include "core/settings.h"
#include "devices/keyboard.h"
#include "frontend/common/host_layout.h"

namespace mivoda {

namespace {

// One row of the table below: a Qt key and the host key it stands for. Several Qt keys may share a
// host key, as Tab and Backtab do, since Qt reports Shift+Tab as a key of its own.
struct QtKey {
    int key;
    HostKey host;
};

// Keys that are not characters. The cursor block and the keypad's Enter are the
// 106 keyboard's extended keys; the same keys from the keypad with Num Lock off are
// the plain ones (see keypad_key).
constexpr QtKey kQtKeys[] = {
    {Qt::Key_Escape, {Vk::ESCAPE, false}},
    {Qt::Key_Tab, {Vk::TAB, false}},
    {Qt::Key_Backtab, {Vk::TAB, false}},
    {Qt::Key_Backspace, {Vk::BACK, false}},
    {Qt::Key_Return, {Vk::RETURN, false}},
    {Qt::Key_Enter, {Vk::RETURN, true}},
    {Qt::Key_Insert, {Vk::INSERT, true}},
    {Qt::Key_Delete, {Vk::DELETE, true}},
    {Qt::Key_Home, {Vk::HOME, true}},
    {Qt::Key_End, {Vk::END, true}},
    {Qt::Key_PageUp, {Vk::PRIOR, true}},
    {Qt::Key_PageDown, {Vk::NEXT, true}},
    {Qt::Key_Left, {Vk::LEFT, true}},
    {Qt::Key_Up, {Vk::UP, true}},
    {Qt::Key_Right, {Vk::RIGHT, true}},
    {Qt::Key_Down, {Vk::DOWN, true}},
    {Qt::Key_Clear, {Vk::CLEAR, false}},
    {Qt::Key_Pause, {Vk::PAUSE, false}},
    {Qt::Key_Print, {Vk::SNAPSHOT, true}},
    {Qt::Key_SysReq, {Vk::SNAPSHOT, true}},
    {Qt::Key_Shift, {Vk::SHIFT, false}},
    {Qt::Key_Control, {Vk::CONTROL, false}},
    {Qt::Key_Alt, {Vk::MENU, false}},
    {Qt::Key_AltGr, {Vk::MENU, true}},
    {Qt::Key_Meta, {Vk::LWIN, true}},
    {Qt::Key_Super_L, {Vk::LWIN, true}},
    {Qt::Key_Super_R, {Vk::RWIN, true}},
    {Qt::Key_Menu, {Vk::APPS, true}},
    {Qt::Key_CapsLock, {Vk::CAPITAL, false}},
    {Qt::Key_Eisu_toggle, {Vk::CAPITAL, false}},
    {Qt::Key_NumLock, {Vk::NUMLOCK, true}},
    {Qt::Key_ScrollLock, {Vk::SCROLL, false}},
    {Qt::Key_Zenkaku_Hankaku, {Vk::OEM_AUTO, false}},
    {Qt::Key_Zenkaku, {Vk::OEM_AUTO, false}},
    {Qt::Key_Hankaku, {Vk::OEM_AUTO, false}},
    {Qt::Key_Henkan, {Vk::CONVERT, false}},
    {Qt::Key_Muhenkan, {Vk::NONCONVERT, false}},
    {Qt::Key_Hiragana_Katakana, {Vk::OEM_COPY, false}},
    {Qt::Key_Hiragana, {Vk::OEM_COPY, false}},
    {Qt::Key_Katakana, {Vk::OEM_COPY, false}},
    {Qt::Key_yen, {Vk::OEM_5, false}},
};

// A key from the numeric keypad (Qt's KeypadModifier).
HostKey keypad_key(int key) {
    // Both ranges are in digit order, so the distance from 0 carries over: Key_7 gives NUMPAD0 +
    // 7.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return {uint8_t(Vk::NUMPAD0 + (key - Qt::Key_0)), false};
    switch (key) {
    case Qt::Key_Asterisk: return {Vk::MULTIPLY, false};
    case Qt::Key_Plus: return {Vk::ADD, false};
    case Qt::Key_Minus: return {Vk::SUBTRACT, false};
    case Qt::Key_Period:
    case Qt::Key_Comma: return {Vk::DECIMAL, false};
    case Qt::Key_Slash: return {Vk::DIVIDE, true};
    case Qt::Key_Enter: return {Vk::RETURN, true};
    // Num Lock off: the keypad's own cursor keys, not the cursor block.
    case Qt::Key_Insert: return {Vk::INSERT, false};
    case Qt::Key_Delete: return {Vk::DELETE, false};
    case Qt::Key_Home: return {Vk::HOME, false};
    case Qt::Key_End: return {Vk::END, false};
    case Qt::Key_PageUp: return {Vk::PRIOR, false};
    case Qt::Key_PageDown: return {Vk::NEXT, false};
    case Qt::Key_Left: return {Vk::LEFT, false};
    case Qt::Key_Up: return {Vk::UP, false};
    case Qt::Key_Right: return {Vk::RIGHT, false};
    case Qt::Key_Down: return {Vk::DOWN, false};
    case Qt::Key_Clear: return {Vk::CLEAR, false};
    // An empty key sends the caller on to the general lookup.
    default: return {};
    }
}

// With Num Lock on the keypad's digits and point produce characters.
bool keypad_num_lock_on(int key) {
    // The answer is read from the key Qt reports: the same keypad key arrives as Key_7 with Num
    // Lock on and as Key_Home with it off.
    return (key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Period || key == Qt::Key_Comma;
}

}  // namespace

bool platform_has_xkb_scan_codes() {
    const QString platform = QGuiApplication::platformName();
    // The prefix test also covers Wayland platform names with a suffix, such as "wayland-egl".
    return platform == "xcb" || platform.startsWith("wayland") || platform == "offscreen";
}

HostKey host_key_for_qt_key(int key, Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::KeypadModifier) {
        // This must come before the table, which would give Home from the keypad the extended flag
        // of the cursor block's Home.
        if (const HostKey k = keypad_key(key)) return k;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return {uint8_t(Vk::F1 + (key - Qt::Key_F1)), false};
    for (const QtKey& k : kQtKeys)
        if (k.key == key) return k.host;
    // Characters: Qt::Key values of printable ASCII are the characters themselves
    // (letters upper-case).
    if (key >= 0x20 && key < 0x7F) {
        // Only the key is taken over; whether the character needs Shift is dropped, because the
        // Shift key arrives as an event of its own.
        if (const std::optional<JisKey> j = jis_key_for_char(char(key))) return {j->vk, false};
    }
    return {};
}

HostKey translate_key_event(const QKeyEvent& event, bool xkb_scan_codes) {
    const uint32_t scan_code = event.nativeScanCode();
    if (xkb_scan_codes && scan_code != 0) {
        // Keys that do not depend on Num Lock pass true. For the others the Qt key decides: Key_7
        // means the lock is on, Key_Home that it is off.
        const bool num_lock = !xkb_keycode_follows_num_lock(scan_code) || keypad_num_lock_on(event.key());
        return host_key_for_xkb_keycode(scan_code, num_lock);
    }
    return host_key_for_qt_key(event.key(), event.modifiers());
}

uint32_t physical_key_id(const QKeyEvent& event) {
    // Scan codes are small numbers; a Qt key is told apart by the top bit.
    constexpr uint32_t kQtKeyFlag = 0x80000000u;
    const uint32_t scan_code = event.nativeScanCode();
    // With no scan code, Key_Escape (0x01000000) becomes 0x81000000, which cannot be mistaken for
    // a small scan code.
    return scan_code != 0 ? scan_code : kQtKeyFlag | (uint32_t(event.key()) & ~kQtKeyFlag);
}

namespace {

constexpr char16_t kYenSign = 0x00A5, kOverline = 0x203E;
// Space (0x20) is left out on purpose of the range: it counts as a positional key.
constexpr char16_t kFirstPrintable = 0x21, kLastPrintable = 0x7E;

// Relies on Qt numbering its dead keys in one run between these two.
bool is_dead_key(int key) { return key >= Qt::Key_Dead_Grave && key <= Qt::Key_Dead_Longsolidusoverlay; }

}  // namespace

// Sorts a press into character, position or nothing. The order of the tests matters: modifiers and
// the keypad come first, so that Ctrl+A stays a positional key whatever text it carries, and the
// text is looked at last.
TypedKey typed_key(const QKeyEvent& event) {
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier))
        return {};
    // Must come before the test for empty text: a dead key usually has no text yet, and would
    // otherwise be taken by its position.
    if (is_dead_key(event.key()) || event.key() == Qt::Key_Multi_key) return {TypedKey::Nothing};
    const QString text = event.text();
    if (text.isEmpty()) return {};
    // More than one UTF-16 unit is either several characters or one outside the basic plane;
    // neither fits the single char of TypedKey.
    if (text.size() > 1) return {TypedKey::Nothing};
    const char16_t ch = text[0].unicode();
    if (ch == kYenSign) return {TypedKey::Character, '\\'};
    if (ch == kOverline) return {TypedKey::Character, '~'};
    if (ch >= kFirstPrintable && ch <= kLastPrintable) return {TypedKey::Character, char(ch)};
    if (ch <= kLastPrintable + 1) return {};  // a control character, space or delete: the key itself
    // Any other character, such as é (0xE9), has no place in the ASCII range handled above.
    return {TypedKey::Nothing};
}

namespace {

#ifdef MIVODA_HAVE_XCB
// The layouts of the X server's keyboard, from its root window.
std::string x_server_layouts() {
    // The interface is null when the application does not run on X11, and the function then
    // returns an empty string.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return {};
    static constexpr char kAtom[] = "_XKB_RULES_NAMES";
    // The 1 asks for the atom only if it already exists, so the lookup does not create it; a
    // missing one comes back as XCB_ATOM_NONE. The length leaves out the terminating null.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kAtom - 1, kAtom), nullptr);
    if (!atom) return {};
    // Copied out before the reply is freed. XCB replies belong to the caller and are released with
    // free().
    const xcb_atom_t name = atom->atom;
    std::free(atom);
    if (name == XCB_ATOM_NONE) return {};
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return {};
    constexpr uint32_t kMaxLongs = 1024;  // 4 KB: the names are a few dozen bytes
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, screen->root, name, XCB_ATOM_STRING, 0, kMaxLongs), nullptr);
    if (!reply) return {};
    const std::string_view value(static_cast<const char*>(xcb_get_property_value(reply)),
                                 size_t(xcb_get_property_value_length(reply)));
    // The view points into the reply, so the text has to be parsed into a string of its own before
    // the reply is freed. Format 8 means the property is made of bytes; other formats are not read
    // as text.
    std::string layouts = reply->format == 8 ? layouts_from_xkb_rules_names(value) : std::string();
    std::free(reply);
    return layouts;
}
#endif

std::string keyboard_settings_layouts() {
    constexpr size_t kMaxSettingsFile = 64 * 1024;
    std::ifstream in("/etc/default/keyboard", std::ios::binary);
    if (!in) return {};
    // Reads at most 64 KB. A shorter file makes read() set the fail state, but gcount() still
    // tells how much arrived, and the buffer is cut to that.
    std::string text(kMaxSettingsFile, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    return layouts_from_keyboard_settings(text);
}

HostLayout find_host_layout() {
    HostLayout found;
    auto take = [&found](const std::string& layouts, const char* source) {
        // The first source that yields a layout wins; later calls change nothing. Their argument
        // is still evaluated, so the settings file is read even when a layout is already known.
        if (!found.layout.empty()) return;
        found.layout = first_layout(layouts);
        if (!found.layout.empty()) found.source = QString::fromLatin1(source);
    };
#ifdef MIVODA_HAVE_XCB
    if (QGuiApplication::platformName() == "xcb") take(x_server_layouts(), "X server");
#endif
    if (const char* env = std::getenv("XKB_DEFAULT_LAYOUT")) take(env, "XKB_DEFAULT_LAYOUT");
    take(keyboard_settings_layouts(), "/etc/default/keyboard");
    if (!found.layout.empty()) {
        found.japanese = is_japanese_layout(found.layout);
        return found;
    }
    // Nothing names a layout: the input method's language (the user's locale).
    const QLocale locale = qGuiApp && QGuiApplication::inputMethod() ? QGuiApplication::inputMethod()->locale()
                                                                       : QLocale::system();
    // Here the name is a locale such as "ja_JP" and not a layout, which is why the language
    // decides below instead of is_japanese_layout().
    found.layout = locale.name().toStdString();
    found.source = QStringLiteral("locale");
    found.japanese = locale.language() == QLocale::Japanese;
    return found;
}

}  // namespace

const HostLayout& host_layout() {
    // The search runs at the first call, and its answer stays for the life of the program: a
    // layout switched later is not noticed. That first call should come once the application
    // object exists, since the platform's name and the input method are read from it.
    static const HostLayout layout = find_host_layout();
    return layout;
}

bool character_mode(int32_t key_mode) {
    if (key_mode == kKeyModePosition) return false;
    if (key_mode == kKeyModeCharacter) return true;
    // Values other than the two explicit modes are treated as automatic.
    return !host_layout().japanese;
}

}  // namespace mivoda
