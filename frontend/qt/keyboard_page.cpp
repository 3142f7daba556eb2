/*
 * Shows the X68000's keyboard as a grid of buttons and lets the user assign host keys to its keys.
 * Moving the pointer over a button lists the host keys that type it, found by searching the key
 * map backwards. A click runs capture(), which opens a modal dialog that waits for a host key, and
 * assign() then writes the key's code into the map. The map is indexed by host key, so a host key
 * types one machine key, while a machine key may have several host keys.
 */
#include "frontend/qt/keyboard_page.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <iconv.h>

#include "devices/keyboard.h"
#include "frontend/common/host_key_names.h"
#include "frontend/qt/key_translation.h"
#include "frontend/qt/translations.h"

namespace mivoda {

namespace {

// Compared without the extended flag in the capture dialog. Since it cancels there, F12 cannot be
// assigned through that dialog.
constexpr uint8_t kCancelKey = Vk::F12;
constexpr uint8_t kSpaceCode = 0x35;

// The keyboard's rows as key codes; 0 leaves a gap between the blocks.
constexpr uint8_t kRows[][24] = {
    {0x61, 0x62, 0,    0x63, 0x64, 0x65, 0x66, 0x67, 0,    0x68, 0x69,
     0x6A, 0x6B, 0x6C, 0,    0x5A, 0x5B, 0x5C, 0x5D, 0x52, 0x53, 0x54},
    {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C,
     0x0D, 0x0E, 0x0F, 0,    0x36, 0x5E, 0x37, 0,    0x3F, 0x40, 0x41, 0x42},
    {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B,
     0x1C, 0x1D, 0,    0,    0x38, 0x39, 0x3A, 0,    0x43, 0x44, 0x45, 0x46},
    {0x71, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28,
     0x29, 0,    0,    0,    0x3B, 0x3C, 0x3D, 0,    0x47, 0x48, 0x49, 0x4A},
    {0x70, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34,
     0,    0,    0,    0,    0,    0x3E, 0,    0,    0x4B, 0x4C, 0x4D, 0x4E},
    {0x5F, 0x55, 0x56, 0x35, 0x57, 0x58, 0x59, 0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0x72, 0x73, 0, 0, 0x4F, 0x50, 0x51},
};

// The key names are Shift-JIS; the widgets want Unicode.
QString from_shift_jis(const char* bytes, size_t length) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == iconv_t(-1)) return QString::fromLatin1(bytes, qsizetype(length));
    // A name that needs more than 64 bytes in UTF-8 makes iconv() fail, and the bytes are then
    // shown as Latin-1, as they are when no converter can be opened.
    char out[64];
    // iconv() wants a pointer to non-const input, though it only moves the pointer along and does
    // not write the bytes.
    char* in = const_cast<char*>(bytes);
    char* o = out;
    size_t in_left = length, out_left = sizeof out;
    const size_t r = iconv(cd, &in, &in_left, &o, &out_left);
    iconv_close(cd);
    if (r == size_t(-1)) return QString::fromLatin1(bytes, qsizetype(length));
    return QString::fromUtf8(out, qsizetype(o - out));
}

// The machine's keypad keys carry this after their label.
constexpr const char* kKeypadMark = "(10キー)";

// The name follows the desktop's language; a key without one still gets a visible text.
QString host_key_text(HostKey key) {
    const std::string name = host_key_name(key.vk, key.extended, desktop_language());
    return name.empty() ? KeyboardPage::tr("(unnamed)") : QString::fromStdString(name);
}

}  // namespace

KeyCaptureDialog::KeyCaptureDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("mivoda_key_capture");
    setWindowTitle(tr("Assign a Key"));
    auto* text = new QLabel(tr("Press the host key to assign.\n(F12 cancels.)"), this);
    auto* column = new QVBoxLayout(this);
    column->addWidget(text);
    setFocusPolicy(Qt::StrongFocus);
}

// Every key, Esc, Tab and Enter included, is a candidate: nothing reaches the
// dialog's own key handling.
bool KeyCaptureDialog::event(QEvent* e) {
    // Accepting the override makes Qt deliver the key as a normal press, so that keys used by the
    // program's shortcuts can be assigned as well.
    if (e->type() == QEvent::ShortcutOverride) {
        e->accept();
        return true;
    }
    // A release is taken like a press, so a key of which only the release reaches the dialog can
    // still be assigned.
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return QDialog::event(e);
    const auto* k = static_cast<QKeyEvent*>(e);
    if (k->isAutoRepeat()) return true;
    // Uses the same translation as other key events, by position where the platform has XKB scan
    // codes, so the key stored is the physical one.
    const HostKey key = translate_key_event(*k, platform_has_xkb_scan_codes());
    if (key.vk == kCancelKey && !key.extended) {
        reject();
    } else if (key) {
        key_ = key;
        accept();
    }
    return true;
}

KeyboardPage::KeyboardPage(KeyMapTable& key_map, QWidget* parent) : QWidget(parent), key_map_(key_map) {
    setObjectName("page_keyboard");
    auto* grid = new QGridLayout;
    grid->setSpacing(2);
    for (int row = 0; row < int(std::size(kRows)); ++row) {
        for (int col = 0; col < 24; ++col) {
            const uint8_t code = kRows[row][col];
            // Also skips the end of the rows with fewer than 24 entries, which the language fills
            // with zeros: the first row lists 22.
            if (code == 0) continue;
            auto* b = new QPushButton(key_label(code), this);
            // The code is written as two hexadecimal digits, so 0x0A gives "key_0a".
            b->setObjectName(QString("key_%1").arg(code, 2, 16, QChar('0')));
            b->setToolTip(key_name(code));
            b->setAutoDefault(false);
            b->setFocusPolicy(Qt::NoFocus);
            QFont small = b->font();
            small.setPointSizeF(small.pointSizeF() * 0.85);
            b->setFont(small);
            // Wide enough for the label in the smaller font plus 10 pixels, and at least 28, so
            // that keys with a single letter do not become slivers.
            b->setMinimumWidth(std::max(28, QFontMetrics(small).horizontalAdvance(b->text()) + 10));
            // Brings the button's Enter events to eventFilter(), which shows the assignments.
            b->installEventFilter(this);
            connect(b, &QPushButton::clicked, this, [this, code] { capture(code); });
            buttons_[code] = b;
            grid->addWidget(b, row, col);
        }
    }
    info_ = new QLabel(this);
    info_->setObjectName("key_info");
    info_->setWordWrap(true);
    // Room for five lines from the start, so that a usual text does not move the layout when it
    // changes.
    info_->setMinimumHeight(info_->fontMetrics().height() * 5);
    info_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* column = new QVBoxLayout(this);
    column->addLayout(grid);
    column->addWidget(info_);
    column->addStretch(1);
}

QString KeyboardPage::key_name(uint8_t code) {
    // The space bar gets a readable name here, before the table is consulted. The top bit of the
    // code is masked off in both lookups, which keeps the table index between 0 and 127.
    if ((code & 0x7F) == kSpaceCode) return "SPACE";
    const KeyName& n = kKeyNames[code & 0x7F];
    // A name may fill its array without a terminating null, so the search also stops at the
    // array's size.
    size_t length = 0;
    while (length < n.size() && n[length] != '\0') ++length;
    QString name = from_shift_jis(n.data(), length).trimmed();
    const QString keypad = QString::fromUtf8(kKeypadMark);
    // The mark is swapped for its translated form, which key_label() then looks for and removes.
    if (name.endsWith(keypad)) name = name.chopped(keypad.size()) + tr("(keypad)");
    return name;
}

QString KeyboardPage::key_label(uint8_t code) {
    // The keypad's keys are known by their block; on the button the key alone.
    QString name = key_name(code);
    // The size test keeps a name that consists of the suffix alone, which would otherwise leave an
    // empty button.
    for (const QString& suffix : {tr("(keypad)"), QString("(10)")})
        if (name.endsWith(suffix) && name.size() > suffix.size()) return name.chopped(suffix.size());
    return name;
}

// The map leads from host key to code, so the reverse question needs a walk through the whole
// table.
QString KeyboardPage::assignment_text(uint8_t code) const {
    QString text = tr("Host keys assigned to \"%1\":\n\n").arg(key_name(code));
    bool any = false;
    for (size_t i = 0; i < key_map_.size(); ++i) {
        if (key_map_[i] != code) continue;
        // Undoes the index made in assign(): the second half of the table holds the extended keys.
        // Index kExtendedKeyOffset + 0x0D, for example, is the extended key 0x0D, the keypad's
        // Enter.
        const HostKey key{uint8_t(i % kExtendedKeyOffset), i >= kExtendedKeyOffset};
        text += tr("\"%1\" ").arg(host_key_text(key));
        any = true;
    }
    if (!any) text += tr("None.");
    return text.trimmed();
}

bool KeyboardPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter) {
        // Finds the code by comparing button pointers; the index in buttons_ is the key code.
        for (size_t code = 0; code < buttons_.size(); ++code)
            if (buttons_[code] == watched) info_->setText(assignment_text(uint8_t(code)));
    }
    // The event is only watched: it goes on to the button, which still draws its hover state.
    return QWidget::eventFilter(watched, event);
}

// The prompt replaces the assignment list while the dialog is open. A cancel leaves the map
// unchanged, and assign() writes the closing message otherwise.
void KeyboardPage::capture(uint8_t code) {
    info_->setText(
        tr("Press the host key to assign to the X68000's \"%1\" key.\n\n(F12 cancels.)").arg(key_name(code)));
    KeyCaptureDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted || !dialog.key()) {
        info_->setText(tr("Cancelled."));
        return;
    }
    assign(code, dialog.key());
}

void KeyboardPage::assign(uint8_t code, HostKey key) {
    // Overwrites what this host key typed before. Other host keys that already type the same code
    // keep doing so, so this adds an assignment to the machine's key and does not replace its
    // earlier ones.
    key_map_[key.vk + (key.extended ? kExtendedKeyOffset : 0)] = code;
    info_->setText(
        tr("The host's \"%2\" key now types the X68000's \"%1\" key.").arg(key_name(code), host_key_text(key)));
}

}  // namespace mivoda
