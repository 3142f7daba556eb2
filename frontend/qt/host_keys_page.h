// "Host Keys": how the host's keys reach the machine (by position, by character,
// or chosen from the host's layout) and the keys of the host shortcuts. Edits go
// straight into the live settings; the sheet's Cancel puts them back.
#pragma once

#include <QDialog>
#include <QKeyCombination>
#include <QWidget>
#include <array>

#include "core/host_shortcuts.h"
#include "core/settings.h"

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace mivoda {

// The small modal box that waits for one key combination: a key with the Ctrl,
// Shift, Alt and Super keys held with it. Escape cancels, Backspace clears.
class ShortcutCaptureDialog final : public QDialog {
    Q_OBJECT
public:
    explicit ShortcutCaptureDialog(const QString& command, QWidget* parent = nullptr);
    // The combination taken; valid only after an accepted dialog that did not clear.
    QKeyCombination combination() const { return combination_; }
    bool cleared() const { return cleared_; }

protected:
    bool event(QEvent* event) override;

private:
    QKeyCombination combination_;
    bool cleared_ = false;
};

class HostKeysPage final : public QWidget {
    Q_OBJECT
public:
    explicit HostKeysPage(Settings& settings, QWidget* parent = nullptr);

    // The key mode's buttons, by KeyMode value.
    QRadioButton* mode_button(int32_t mode) const;
    // The shortcuts' table: one row per HostShortcut, its label and its keys.
    QTableWidget* table() const { return table_; }
    // The button that asks for a shortcut's new key, and the one that clears it.
    QPushButton* assign_button(HostShortcut s) const { return assign_[size_t(s)]; }
    QPushButton* clear_button(HostShortcut s) const { return clear_[size_t(s)]; }
    QPushButton* defaults_button() const { return defaults_; }
    QLabel* info() const { return info_; }

    // Gives `s` the single key `k`, as a capture would: a command that had it loses
    // it (the page says which).
    void assign(HostShortcut s, QKeyCombination k);
    void clear(HostShortcut s);
    void restore_defaults();

private:
    void show_keys();
    void capture(HostShortcut s);

    Settings& s_;
    QButtonGroup* modes_ = nullptr;
    QTableWidget* table_ = nullptr;
    std::array<QPushButton*, kHostShortcuts> assign_{};
    std::array<QPushButton*, kHostShortcuts> clear_{};
    QPushButton* defaults_ = nullptr;
    QLabel* info_ = nullptr;
};

}  // namespace mivoda
