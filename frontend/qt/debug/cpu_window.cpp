/*
 * Draws the CPU state that model_ holds and turns the user's edits and clicks into calls on
 * session_. A refresh leads from the session's signal to show_model, which reads model_ and not
 * the machine. Edits go the other way: a slot sends a small function to the machine through
 * session_.call, then asks for a refresh, so the widgets end up showing what the CPU took and not
 * what was typed. Widgets report changes made by code as well as by the user, so filling_ is set
 * during a redraw and the edit slots return at once while it is.
 */
#include "frontend/qt/debug/cpu_window.h"

#include <QAction>
#include <QBrush>
#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "frontend/qt/debug/debug_format.h"
#include "frontend/qt/debug/debug_session.h"
#include "machine/machine.h"

namespace mivoda {

using debug::Register;
using debug::StopReason;

namespace {

// The listing's marks: the PC's line, a breakpoint, a breakpoint switched off.
const QString kPcMark = QStringLiteral("\u25B6");
const QString kBreakMark = QStringLiteral("\u25CF");
const QString kOffMark = QStringLiteral("\u25CB");

// A table item starts out editable in Qt, so the flags are replaced as a whole and editing is
// added back only on request. The table that gets the item through setItem owns it.
QTableWidgetItem* cell(const QString& text, bool editable = false) {
    auto* item = new QTableWidgetItem(text);
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (editable) f |= Qt::ItemIsEditable;
    item->setFlags(f);
    return item;
}

}  // namespace

// watch_ takes a reference to model_, which the class declares before it and so constructs first;
// keep that order.
CpuWindow::CpuWindow(DebugSession& session, QWidget* parent)
    : QDockWidget(tr("CPU"), parent), session_(session), watch_(session, model_, *this) {
    setObjectName("debug_cpu");
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    auto* buttons = new QHBoxLayout;
    // `b` is a reference to the member pointer, so the member is set before anything is connected
    // to it.
    auto button = [&](QPushButton*& b, const QString& text, const char* name, const QKeySequence& key,
                      void (CpuWindow::*slot)()) {
        b = new QPushButton(text, body);
        b->setObjectName(name);
        // The tooltip drops the mnemonic's first '&' by joining the text on both sides of it:
        // "Step O&ut" gives "Step Out", followed by the key in brackets.
        b->setToolTip(QString("%1 (%2)").arg(text.section('&', 0, 0) + text.section('&', 1), key.toString()));
        connect(b, &QPushButton::clicked, this, slot);
        // The keys work while the focus is in this window, never in the machine's screen.
        auto* a = new QAction(this);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The key goes through the button's click(), which does nothing on a disabled button, so
        // show_run_state governs the keys along with the buttons.
        connect(a, &QAction::triggered, b, &QPushButton::click);
        body->addAction(a);
        buttons->addWidget(b);
    };
    button(run_, tr("&Run"), "debug_run", QKeySequence(Qt::Key_F5), &CpuWindow::run);
    button(pause_, tr("&Pause"), "debug_pause", QKeySequence(Qt::Key_F6), &CpuWindow::pause);
    button(step_into_, tr("Step &Into"), "debug_step_into", QKeySequence(Qt::Key_F7), &CpuWindow::step_into);
    button(step_over_, tr("Step &Over"), "debug_step_over", QKeySequence(Qt::Key_F8), &CpuWindow::step_over);
    button(step_out_, tr("Step O&ut"), "debug_step_out", QKeySequence(Qt::SHIFT | Qt::Key_F8), &CpuWindow::step_out);
    button(run_to_, tr("Run to &Cursor"), "debug_run_to_cursor", QKeySequence(Qt::Key_F4), &CpuWindow::run_to_cursor);
    buttons->addStretch();
    layout->addLayout(buttons);

    status_ = new QLabel(body);
    status_->setObjectName("debug_cpu_status");
    layout->addWidget(status_);

    auto* panes = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    registers_ = new QTableWidget(CpuModel::kRegisterRows, 2, body);
    registers_->setObjectName("debug_registers");
    registers_->setHorizontalHeaderLabels({tr("Register"), tr("Value")});
    registers_->verticalHeader()->hide();
    registers_->setFont(fixed);
    registers_->horizontalHeader()->setStretchLastSection(true);
    for (int n = 0; n < CpuModel::kRegisterRows; ++n) {
        registers_->setItem(n, 0, cell(CpuModel::register_name(CpuModel::register_at(n))));
        registers_->setItem(n, 1, cell(QString(), true));
    }
    registers_->resizeColumnsToContents();
    registers_->resizeRowsToContents();
    // Connected after the cells are put in: setItem emits itemChanged too, and with filling_ still
    // false here those cells would count as edits.
    connect(registers_, &QTableWidget::itemChanged, this, &CpuWindow::register_edited);
    left->addWidget(registers_, 1);

    auto* flags = new QHBoxLayout;
    const std::array<std::pair<uint16_t, const char*>, 7> kFlags = {{{CpuModel::kSrT, "T"},
                                                                     {CpuModel::kSrS, "S"},
                                                                     {CpuModel::kSrX, "X"},
                                                                     {CpuModel::kSrN, "N"},
                                                                     {CpuModel::kSrZ, "Z"},
                                                                     {CpuModel::kSrV, "V"},
                                                                     {CpuModel::kSrC, "C"}}};
    for (size_t i = 0; i < kFlags.size(); ++i) {
        auto* box = new QCheckBox(kFlags[i].second, body);
        box->setObjectName(QString("debug_flag_%1").arg(kFlags[i].second));
        // A copy local to this pass, which the lambda below captures by value, so each box keeps
        // its own bit.
        const uint16_t bit = kFlags[i].first;
        connect(box, &QCheckBox::toggled, this, [this, bit](bool on) { flag_toggled(bit, on); });
        flags_[i] = Flag{bit, box};
        flags->addWidget(box);
    }
    flags->addWidget(new QLabel(tr("Mask"), body));
    mask_ = new QSpinBox(body);
    mask_->setObjectName("debug_interrupt_mask");
    // The mask field of SR is three bits wide (kSrMask is 0x0700), so 7 is the largest value that
    // leaves its neighbours alone.
    mask_->setRange(0, 7);
    connect(mask_, &QSpinBox::valueChanged, this, &CpuWindow::mask_changed);
    flags->addWidget(mask_);
    flags->addStretch();
    left->addLayout(flags);
    panes->addLayout(left, 2);

    auto* right = new QVBoxLayout;
    auto* go = new QHBoxLayout;
    go->addWidget(new QLabel(tr("Go to"), body));
    address_ = new QLineEdit(body);
    address_->setObjectName("debug_listing_address");
    address_->setPlaceholderText(tr("address, empty to follow the PC"));
    connect(address_, &QLineEdit::returnPressed, this, [this] { go_to(address_->text()); });
    go->addWidget(address_, 1);
    right->addLayout(go);
    listing_ = new QTableWidget(0, kColumns, body);
    listing_->setObjectName("debug_listing");
    listing_->setHorizontalHeaderLabels({QString(), tr("Address"), tr("Words"), tr("Instruction")});
    listing_->verticalHeader()->hide();
    listing_->setFont(fixed);
    listing_->setSelectionBehavior(QAbstractItemView::SelectRows);
    listing_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Without this a double click could open a cell editor; here it is left to
    // listing_double_clicked.
    listing_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listing_->horizontalHeader()->setStretchLastSection(true);
    listing_->setToolTip(tr("Double-click the first column to set or clear a breakpoint"));
    connect(listing_, &QTableWidget::cellDoubleClicked, this, &CpuWindow::listing_double_clicked);
    right->addWidget(listing_, 1);
    panes->addLayout(right, 5);
    layout->addLayout(panes, 1);
    setWidget(body);

    connect(&session_, &DebugSession::refreshed, this, &CpuWindow::show_model);
    connect(&session_, &DebugSession::run_state_changed, this, &CpuWindow::show_run_state);
    // Called once by hand, so that the buttons and the status line fit the session before any
    // signal arrives.
    show_run_state(session_.stopped());
}

QString CpuWindow::stop_text(const debug::Stop& stop) {
    const QString at = hex_text(stop.pc, 6);
    switch (stop.reason) {
    case StopReason::kNone: return tr("Stopped at %1").arg(at);
    case StopReason::kPause: return tr("Paused at %1").arg(at);
    case StopReason::kStep: return tr("Stepped to %1").arg(at);
    case StopReason::kRunTo: return tr("Ran to %1").arg(at);
    case StopReason::kBreakpoint: break;
    }
    switch (stop.kind) {
    case debug::BreakKind::kExecution: return tr("Breakpoint %1 at %2").arg(stop.breakpoint).arg(at);
    case debug::BreakKind::kMemory:
    case debug::BreakKind::kIo: {
        const QString access = stop.write ? tr("write") : tr("read");
        // The three-string arg() fills %2, %3 and %4 in one pass, so the order of the calls
        // matters: breakpoint first, then these, then size and PC. The value gets two hex digits a
        // byte, so a 2-byte access shows 4.
        return tr("Breakpoint %1: %2 of %3 at %4 (%5 bytes), PC %6")
            .arg(stop.breakpoint)
            .arg(access, hex_text(stop.value, 2 * stop.size), hex_text(stop.address, 6))
            .arg(stop.size)
            .arg(at);
    }
    case debug::BreakKind::kVector:
        return tr("Breakpoint %1: vector %2 entered, PC %3").arg(stop.breakpoint).arg(stop.vector).arg(at);
    }
    return {};
}

// Run, the steps and run to cursor need a stopped machine, Pause a running one, so the two groups
// are enabled in opposition. The last stop is read only when stopped.
void CpuWindow::show_run_state(bool stopped) {
    run_->setEnabled(stopped);
    pause_->setEnabled(!stopped);
    for (QPushButton* b : {step_into_, step_over_, step_out_, run_to_}) b->setEnabled(stopped);
    status_->setText(stopped ? stop_text(session_.last_stop()) : tr("Running"));
}

void CpuWindow::show_model() {
    if (!watch_.attached()) return;
    // From here to the end setText, setChecked and setValue emit the signals that user edits do.
    // Without the flag they would write registers back and ask for another refresh in the middle
    // of this one.
    filling_ = true;
    const debug::Registers& r = model_.registers();
    for (int n = 0; n < CpuModel::kRegisterRows; ++n) {
        const Register reg = CpuModel::register_at(n);
        const QString text = hex_text(r.get(reg), CpuModel::register_digits(reg));
        QTableWidgetItem* item = registers_->item(n, 1);
        if (item->text() != text) item->setText(text);
    }
    for (const Flag& f : flags_) f.box->setChecked((r.sr & f.bit) != 0);
    // With SR at 0x2704 the boxes S and Z are ticked and the mask is 0x0700 >> 8 = 7.
    mask_->setValue((r.sr & CpuModel::kSrMask) >> CpuModel::kSrMaskShift);

    // The selection is kept by address, not by row, since the same instruction moves up or down as
    // the listing follows the PC. The address comes from the cell, which still holds the previous
    // drawing, while model_ may already hold new rows. ~0u stands for no selection.
    const int selected = listing_->currentRow();
    const uint32_t selected_address = selected >= 0 && selected < model_.rows()
                                          ? listing_->item(selected, kAddressColumn)->data(Qt::UserRole).toUInt()
                                          : ~0u;
    listing_->setRowCount(model_.rows());
    const QBrush pc_background = palette().brush(QPalette::AlternateBase);
    for (int i = 0; i < model_.rows(); ++i) {
        const CpuModel::Row& row = model_.row(i);
        QString mark = row.breakpoint >= 0 ? (row.enabled ? kBreakMark : kOffMark) : QString();
        if (row.pc) mark += kPcMark;
        QStringList words;
        for (int w = 0; w < row.line.words && w < int(row.line.word.size()); ++w)
            words << hex_text(row.line.word[size_t(w)], 4);
        const QString texts[kColumns] = {mark, hex_text(row.line.address, 6), words.join(' '),
                                         QString::fromUtf8(row.line.text().data(), qsizetype(row.line.text().size()))};
        for (int c = 0; c < kColumns; ++c) {
            QTableWidgetItem* item = listing_->item(i, c);
            // Items are made the first time a row is drawn and reused afterwards, so whatever
            // depends on the row has to be set again below, including the plain background and
            // weight of a line the PC has left.
            if (!item) listing_->setItem(i, c, item = cell(texts[c]));
            if (item->text() != texts[c]) item->setText(texts[c]);
            item->setData(Qt::UserRole, row.line.address);
            item->setBackground(row.pc ? pc_background : QBrush());
            QFont f = item->font();
            f.setBold(row.pc);
            item->setFont(f);
        }
        if (row.line.address == selected_address) listing_->setCurrentCell(i, kAddressColumn);
    }
    listing_->resizeColumnToContents(kMarkColumn);
    listing_->resizeColumnToContents(kAddressColumn);
    listing_->resizeColumnToContents(kWordsColumn);
    // pc_row() is -1 when the listing starts at a chosen address and does not reach the PC; the
    // view then stays where it is.
    if (const int pc = model_.pc_row(); pc >= 0) listing_->scrollToItem(listing_->item(pc, kAddressColumn));
    // Written here as well as in show_run_state, so a refresh alone brings the text up to date
    // with the last stop.
    if (session_.stopped()) status_->setText(stop_text(session_.last_stop()));
    filling_ = false;
}

void CpuWindow::register_edited(QTableWidgetItem* item) {
    if (filling_ || item->column() != 1) return;
    const Register r = CpuModel::register_at(item->row());
    // SR is 16 bits wide, the other registers 32. CpuModel::set_register narrows SR further to its
    // defined bits: 0xFFFF typed is stored as 0xA71F.
    const uint32_t max = r == Register::kSr ? 0xFFFF : 0xFFFFFFFF;
    if (const std::optional<uint32_t> v = parse_number(item->text(), max))
        session_.call([r, v](Machine& m) { CpuModel::set_register(m, r, *v); });
    // Shown as the CPU took it (or as it was, for a value that is not one).
    session_.refresh();
}

void CpuWindow::set_sr(uint16_t sr) {
    session_.call([sr](Machine& m) { CpuModel::set_register(m, Register::kSr, sr); });
    session_.refresh();
}

// The new SR is built from the captured one, not from the other boxes, so bits without a box
// survive. With SR at 0x2700, ticking Z gives 0x2704 and clearing S gives 0x0700.
void CpuWindow::flag_toggled(uint16_t bit, bool on) {
    if (filling_) return;
    const uint16_t sr = model_.registers().sr;
    set_sr(on ? uint16_t(sr | bit) : uint16_t(sr & ~bit));
}

void CpuWindow::mask_changed(int mask) {
    if (filling_) return;
    const uint16_t sr = model_.registers().sr;
    // The old field is cleared before the new one is put in: SR 0x2700 with mask 3 gives 0x2000 |
    // 0x0300 = 0x2300.
    set_sr(uint16_t((sr & ~CpuModel::kSrMask) | (uint32_t(mask) << CpuModel::kSrMaskShift)));
}

void CpuWindow::listing_double_clicked(int row, int column) {
    if (column != kMarkColumn || row < 0 || row >= model_.rows()) return;
    const uint32_t address = model_.row(row).line.address;
    // Only a breakpoint on exactly this address is removed. A line marked because a range covers
    // it gets a breakpoint of its own instead, and the range stays.
    session_.call([address](Machine& m) { CpuModel::toggle_breakpoint(m, address); });
    session_.refresh();
}

// The choice stays in model_ across refreshes until an empty text clears it. Text that is no
// number within the address mask changes nothing. An odd address is accepted, but capture clears
// bit 0, so 0x1001 lists from 0x1000.
void CpuWindow::go_to(const QString& text) {
    if (text.trimmed().isEmpty()) {
        model_.show_from(std::nullopt);
    } else if (const std::optional<uint32_t> a = parse_number(text, debug::kAddressMask)) {
        model_.show_from(*a);
    } else {
        return;
    }
    session_.refresh();
}

// These only pass the request on; the buttons and status change when the session signals its new
// run state.
void CpuWindow::run() { session_.resume(); }
void CpuWindow::pause() { session_.pause(); }
void CpuWindow::step_into() { session_.step_into(); }
void CpuWindow::step_over() { session_.step_over(); }
void CpuWindow::step_out() { session_.step_out(); }

void CpuWindow::run_to_cursor() {
    const int row = listing_->currentRow();
    // currentRow() is -1 when no line is current, and the upper check keeps the index within the
    // rows captured.
    if (row < 0 || row >= model_.rows()) return;
    session_.run_to(model_.row(row).line.address);
}

}  // namespace mivoda
