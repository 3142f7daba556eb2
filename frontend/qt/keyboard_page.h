// "Keyboard": the X68000's keys as buttons laid out like its keyboard. Hovering a
// button shows the host keys assigned to it; clicking it assigns the next host key
// pressed (F12 cancels). Edits go straight into the live key table.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>

#include "core/settings.h"
#include "frontend/common/host_keys.h"

class QLabel;
class QPushButton;

namespace mivoda {

// The small modal box that waits for one host key, pressed or released.
class KeyCaptureDialog final : public QDialog {
    Q_OBJECT
public:
    explicit KeyCaptureDialog(QWidget* parent = nullptr);
    // The key taken; no key after F12 or a cancel.
    HostKey key() const { return key_; }

protected:
    bool event(QEvent* event) override;

private:
    HostKey key_{};
};

class KeyboardPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kKeyCodes = 128;

    // `key_map` is the live key assignment table the page edits.
    KeyboardPage(KeyMapTable& key_map, QWidget* parent = nullptr);

    // The machine's key name, as the page's texts give it: the label on the key
    // ("かな" is "かな" in every language), the keypad's keys marked as such.
    static QString key_name(uint8_t code);
    // What the key's button says: the name, less the keypad's mark.
    static QString key_label(uint8_t code);
    // What the page says about a key: its name and the host keys assigned to it.
    QString assignment_text(uint8_t code) const;
    // Clicking the key's button: asks for a host key and assigns it.
    void capture(uint8_t code);
    // Assigns `key` to the machine's key `code` as a capture would, and reports it.
    void assign(uint8_t code, HostKey key);

    QPushButton* button(uint8_t code) const { return buttons_[code & 0x7F]; }
    QLabel* info() const { return info_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyMapTable& key_map_;
    std::array<QPushButton*, kKeyCodes> buttons_{};
    QLabel* info_ = nullptr;
};

}  // namespace mivoda
