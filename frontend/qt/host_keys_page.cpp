/*
 * Lets the user choose how host keys reach the machine and which key combinations the program
 * keeps as shortcuts. The page holds no copy of its own: choosing a mode or changing a shortcut
 * writes the settings object directly, and show_keys() redraws the table from it. A table button
 * opens the modal capture dialog, whose result goes to assign() or clear(). assign() keeps a
 * combination from serving two commands by taking it away from the others first.
 */
#include "frontend/qt/host_keys_page.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "frontend/qt/key_translation.h"
#include "frontend/qt/shortcut_keys.h"

namespace mivoda {

namespace {

// The mode values double as the button ids in the group, so an id can be stored as the setting and
// a setting looked up as a button without a conversion.
constexpr int32_t kModes[] = {kKeyModeAuto, kKeyModePosition, kKeyModeCharacter};
// kColumns comes last so that its value is the number of columns, here 3.
enum Column { kCommandColumn, kKeysColumn, kClearColumn, kColumns };

}  // namespace

// ---- The capture box ----

ShortcutCaptureDialog::ShortcutCaptureDialog(const QString& command, QWidget* parent) : QDialog(parent) {
    setObjectName("mivoda_shortcut_capture");
    setWindowTitle(tr("Shortcut"));
    auto* text = new QLabel(tr("Press the keys for \"%1\".\n(Esc cancels, Backspace leaves it without a key.)")
                                .arg(command),
                            this);
    auto* column = new QVBoxLayout(this);
    column->addWidget(text);
    setFocusPolicy(Qt::StrongFocus);
}

// Every key is a candidate: nothing reaches the dialog's own key handling.
bool ShortcutCaptureDialog::event(QEvent* e) {
    // Accepting the override tells Qt that the dialog wants the key itself, so the key arrives as
    // an ordinary KeyPress instead of triggering a shortcut of the program.
    if (e->type() == QEvent::ShortcutOverride) {
        e->accept();
        return true;
    }
    // Releases are swallowed, because only a press decides.
    if (e->type() == QEvent::KeyRelease) return true;
    if (e->type() != QEvent::KeyPress) return QDialog::event(e);
    const auto* k = static_cast<QKeyEvent*>(e);
    // A modifier on its own does not end the capture. For Ctrl+K the press of Ctrl is passed over
    // here, and the press of K then brings the combination with Ctrl in it.
    if (k->isAutoRepeat() || ShortcutKeys::is_modifier_key(k->key())) return true;
    const QKeyCombination c = ShortcutKeys::combination(*k);
    // The whole combination is compared, modifiers included: plain Escape cancels, while
    // Ctrl+Escape falls through to the last branch and can be assigned.
    if (c == QKeyCombination(Qt::Key_Escape)) {
        reject();
    } else if (c == QKeyCombination(Qt::Key_Backspace)) {
        // Clearing also accepts the dialog, so the caller has to ask cleared() before it uses
        // combination(), which was not set on this path.
        cleared_ = true;
        accept();
    } else {
        combination_ = c;
        accept();
    }
    return true;
}

// ---- The page ----

HostKeysPage::HostKeysPage(Settings& settings, QWidget* parent) : QWidget(parent), s_(settings) {
    setObjectName("page_host_keys");

    auto* typing = new QGroupBox(tr("Typing"), this);
    auto* typing_column = new QVBoxLayout(typing);
    modes_ = new QButtonGroup(this);
    const HostLayout& layout = host_layout();
    // The note describes what the automatic mode comes to on this host, by the same test as
    // character_mode(): position for a Japanese layout, character otherwise.
    const QString found = layout.layout.empty()
                              ? tr("No keyboard layout was found: keys go by character.")
                              : tr("The host keyboard layout is \"%1\" (from %2): keys go by %3.")
                                    .arg(QString::fromStdString(layout.layout), layout.source,
                                         layout.japanese ? tr("position") : tr("character"));
    const QString texts[] = {
        tr("Automatic: by character, unless the host keyboard layout is Japanese"),
        tr("By position: each key is the X68000's key at the same place on its JIS keyboard, as the Keyboard "
           "page assigns them"),
        tr("By character: a key that types a character types the same one on the X68000 (Shift as it needs); "
           "the other keys go by position"),
    };
    for (size_t i = 0; i < std::size(kModes); ++i) {
        auto* b = new QRadioButton(texts[i], typing);
        b->setObjectName(QString("key_mode_%1").arg(kModes[i]));
        // The id given here is what mode_button() looks up and what idClicked reports.
        modes_->addButton(b, kModes[i]);
        typing_column->addWidget(b);
        if (kModes[i] == kKeyModeAuto) {
            auto* note = new QLabel(found, typing);
            note->setObjectName("key_mode_found");
            note->setContentsMargins(24, 0, 0, 0);
            typing_column->addWidget(note);
        }
    }
    // A stored value other than the three modes is shown as automatic. Without this the group
    // would have no button for it, and the setChecked() below would go through a null pointer. The
    // setting itself stays as it is until a button is clicked.
    const int32_t mode = s_.KeyMode == kKeyModePosition || s_.KeyMode == kKeyModeCharacter ? s_.KeyMode : kKeyModeAuto;
    modes_->button(mode)->setChecked(true);
    // idClicked comes from the user's clicks and not from setChecked(), so opening the page does
    // not write the setting.
    connect(modes_, &QButtonGroup::idClicked, this, [this](int id) { s_.KeyMode = id; });

    auto* shortcuts = new QGroupBox(tr("Shortcuts"), this);
    auto* shortcuts_column = new QVBoxLayout(shortcuts);
    shortcuts_column->addWidget(new QLabel(tr("Keys the program keeps for itself; the X68000 does not see them."),
                                           shortcuts));
    table_ = new QTableWidget(int(kHostShortcuts), kColumns, shortcuts);
    table_->setObjectName("shortcut_table");
    table_->setHorizontalHeaderLabels({tr("Command"), tr("Keys"), QString()});
    table_->verticalHeader()->hide();
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setFocusPolicy(Qt::NoFocus);
    // A button of the table: in the row's cell, neither taking the focus nor the
    // sheet's Enter.
    auto cell_button = [this](int row, int column, const QString& text, const QString& name, auto&& clicked) {
        auto* b = new QPushButton(text, table_);
        b->setObjectName(name);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, clicked);
        // The table takes ownership of the cell's widget; the pointer returned is kept only to
        // change its text and state later.
        table_->setCellWidget(row, column, b);
        return b;
    };
    for (size_t i = 0; i < kHostShortcuts; ++i) {
        // A copy for each row, captured by value below, since the loop's counter is gone by the
        // time a button is clicked.
        const HostShortcut s = HostShortcut(i);
        const QString name = QString::fromLatin1(kHostShortcutKeys[i].name);
        table_->setItem(int(i), kCommandColumn, new QTableWidgetItem(ShortcutKeys::label(s)));
        // The text is left empty here and filled by show_keys() at the end of the constructor.
        assign_[i] = cell_button(int(i), kKeysColumn, QString(), "shortcut_" + name, [this, s] { capture(s); });
        clear_[i] = cell_button(int(i), kClearColumn, tr("Clear"), "shortcut_clear_" + name, [this, s] { clear(s); });
    }
    table_->horizontalHeader()->setSectionResizeMode(kCommandColumn, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(kKeysColumn, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(kClearColumn, QHeaderView::ResizeToContents);
    shortcuts_column->addWidget(table_, 1);
    defaults_ = new QPushButton(tr("Restore the Default Keys"), shortcuts);
    defaults_->setObjectName("shortcut_defaults");
    defaults_->setAutoDefault(false);
    connect(defaults_, &QPushButton::clicked, this, [this] { restore_defaults(); });
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(defaults_);
    shortcuts_column->addLayout(row);
    info_ = new QLabel(shortcuts);
    info_->setObjectName("shortcut_info");
    info_->setWordWrap(true);
    shortcuts_column->addWidget(info_);

    auto* column = new QVBoxLayout(this);
    column->addWidget(typing);
    column->addWidget(shortcuts, 1);
    // Needs the buttons of both columns, so it runs after the table has been filled.
    show_keys();
}

// Null when the group has no button for the mode.
QRadioButton* HostKeysPage::mode_button(int32_t mode) const {
    return qobject_cast<QRadioButton*>(modes_->button(mode));
}

// Redraws the rows from the settings. A row without keys reads "(none)" and its Clear button is
// disabled. Whatever changes s_.Shortcut has to call this afterwards, or the table shows the old
// keys.
void HostKeysPage::show_keys() {
    for (size_t i = 0; i < kHostShortcuts; ++i) {
        const QString text = ShortcutKeys::display_text(ShortcutKeys::parse(s_.Shortcut[i]));
        assign_[i]->setText(text.isEmpty() ? tr("(none)") : text);
        clear_[i]->setEnabled(!text.isEmpty());
    }
}

// Blocks in the modal dialog until a key is taken or the dialog is dismissed. Nothing in the
// settings changes on a cancel; only the information line does.
void HostKeysPage::capture(HostShortcut s) {
    ShortcutCaptureDialog dialog(ShortcutKeys::label(s), this);
    if (dialog.exec() != QDialog::Accepted) {
        info_->setText(tr("Cancelled."));
        return;
    }
    if (dialog.cleared())
        clear(s);
    else
        assign(s, dialog.combination());
}

void HostKeysPage::assign(HostShortcut s, QKeyCombination k) {
    QStringList losers;
    for (size_t i = 0; i < kHostShortcuts; ++i) {
        // The command's own keys are replaced as a whole below; without this skip, giving it a key
        // it already has would list it as a loser of that key.
        if (i == size_t(s)) continue;
        QList<QKeyCombination> keys = ShortcutKeys::parse(s_.Shortcut[i]);
        // removeAll() returns how many entries went. With none removed the stored text is left
        // alone; otherwise only this combination goes, so a command with two combinations keeps
        // the other one.
        if (keys.removeAll(k) == 0) continue;
        s_.Shortcut[i] = ShortcutKeys::format(keys);
        losers << ShortcutKeys::label(HostShortcut(i));
    }
    // Replaces the whole list: a command that had several combinations has just this one
    // afterwards.
    s_.Shortcut[size_t(s)] = ShortcutKeys::format({k});
    QString text = tr("\"%1\": %2.").arg(ShortcutKeys::label(s), ShortcutKeys::display_text({k}));
    if (!losers.isEmpty()) text += ' ' + tr("The key was taken from \"%1\".").arg(losers.join(tr("\", \"")));
    info_->setText(text);
    // The rows of the losers have changed too, so the whole table is redrawn.
    show_keys();
}

void HostKeysPage::clear(HostShortcut s) {
    s_.Shortcut[size_t(s)].clear();
    info_->setText(tr("\"%1\" has no key now.").arg(ShortcutKeys::label(s)));
    show_keys();
}

// Replaces the whole set of shortcuts at once, so there are no conflicts to settle with assign().
// The key mode is not touched.
void HostKeysPage::restore_defaults() {
    s_.Shortcut = default_host_shortcuts();
    info_->setText(tr("Every shortcut has its default keys again."));
    show_keys();
}

}  // namespace mivoda
