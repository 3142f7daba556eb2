/*
 * Shows the debugger's breakpoints in a table and offers a form to add more. Edits reach the
 * machine as functions handed to session_.call, followed by session_.refresh; the session's
 * refreshed signal then leads to show_model, which redraws the table from model_. Table row n
 * stands for entry n of model_, and the handlers turn a row into a breakpoint id through that
 * entry. The table is therefore left unsorted, and filling_ keeps its redrawing from being taken
 * for clicks by the user.
 */
#include "frontend/qt/debug/breakpoints_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "frontend/qt/debug/debug_format.h"
#include "frontend/qt/debug/debug_session.h"
#include "machine/machine.h"

namespace mivoda {

using debug::BreakKind;

namespace {

// The order of the choices in the form. Each item also carries its kind as data, so the order can
// change without touching the code that reads the choice.
constexpr BreakKind kKinds[] = {BreakKind::kExecution, BreakKind::kMemory, BreakKind::kIo, BreakKind::kVector};
constexpr uint32_t kLastVector = 255;

}  // namespace

BreakpointsWindow::BreakpointsWindow(DebugSession& session, QWidget* parent)
    : QDockWidget(tr("Breakpoints"), parent), session_(session), watch_(session, model_, *this) {
    setObjectName("debug_breakpoints");
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);

    list_ = new QTableWidget(0, kColumns, body);
    list_->setObjectName("debug_breakpoint_list");
    list_->setHorizontalHeaderLabels(
        {tr("On"), tr("No."), tr("Kind"), tr("Range"), tr("Access"), tr("Sizes"), tr("Hits")});
    list_->verticalHeader()->hide();
    list_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->horizontalHeader()->setStretchLastSection(true);
    // This signal fires for changes made by code as well as by the user; item_changed tells them
    // apart.
    connect(list_, &QTableWidget::itemChanged, this, &BreakpointsWindow::item_changed);
    layout->addWidget(list_, 1);

    auto* form = new QGridLayout;
    kind_ = new QComboBox(body);
    kind_->setObjectName("debug_breakpoint_kind");
    for (BreakKind k : kKinds) kind_->addItem(kind_text(k), int(k));
    // Connected after the items are added, because the first item changes the current index and
    // kind_chosen would then use fields and boxes that do not exist yet.
    connect(kind_, &QComboBox::currentIndexChanged, this, &BreakpointsWindow::kind_chosen);
    form->addWidget(new QLabel(tr("Kind"), body), 0, 0);
    form->addWidget(kind_, 0, 1, 1, 3);
    first_ = new QLineEdit(body);
    first_->setObjectName("debug_breakpoint_first");
    last_ = new QLineEdit(body);
    last_->setObjectName("debug_breakpoint_last");
    last_->setPlaceholderText(tr("the same"));
    form->addWidget(new QLabel(tr("From"), body), 1, 0);
    form->addWidget(first_, 1, 1);
    form->addWidget(new QLabel(tr("To"), body), 1, 2);
    form->addWidget(last_, 1, 3);
    auto* checks = new QHBoxLayout;
    // Creates a box and stores it in the member passed by reference. All boxes start checked, so
    // an untouched form asks for reads and writes of every size.
    auto check = [&](QCheckBox*& box, const QString& text, const char* name) {
        box = new QCheckBox(text, body);
        box->setObjectName(name);
        box->setChecked(true);
        checks->addWidget(box);
    };
    check(read_, tr("Read"), "debug_breakpoint_read");
    check(write_, tr("Write"), "debug_breakpoint_write");
    checks->addSpacing(12);
    check(byte_, tr("Byte"), "debug_breakpoint_byte");
    check(word_, tr("Word"), "debug_breakpoint_word");
    check(long_, tr("Long"), "debug_breakpoint_long");
    checks->addStretch();
    form->addLayout(checks, 2, 0, 1, 4);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    auto* add_button = new QPushButton(tr("&Add"), body);
    add_button->setObjectName("debug_breakpoint_add");
    connect(add_button, &QPushButton::clicked, this, [this] { add_from_form(); });
    // Enter in either field does the same as the Add button.
    connect(first_, &QLineEdit::returnPressed, this, [this] { add_from_form(); });
    connect(last_, &QLineEdit::returnPressed, this, [this] { add_from_form(); });
    auto* remove_button = new QPushButton(tr("&Remove"), body);
    remove_button->setObjectName("debug_breakpoint_remove");
    connect(remove_button, &QPushButton::clicked, this, &BreakpointsWindow::remove_selected);
    auto* clear_button = new QPushButton(tr("Remove A&ll"), body);
    clear_button->setObjectName("debug_breakpoint_clear");
    connect(clear_button, &QPushButton::clicked, this, &BreakpointsWindow::remove_all);
    buttons->addWidget(add_button);
    buttons->addWidget(remove_button);
    buttons->addWidget(clear_button);
    buttons->addStretch();
    layout->addLayout(buttons);
    error_ = new QLabel(body);
    error_->setObjectName("debug_breakpoint_error");
    layout->addWidget(error_);
    setWidget(body);
    // The initial choice was made before the signal was connected, so the boxes and the hint are
    // set up by hand once.
    kind_chosen();

    connect(&session_, &DebugSession::refreshed, this, &BreakpointsWindow::show_model);
}

QString BreakpointsWindow::kind_text(BreakKind kind) {
    switch (kind) {
    case BreakKind::kExecution: return tr("Execution");
    case BreakKind::kMemory: return tr("Memory access");
    case BreakKind::kIo: return tr("I/O register access");
    case BreakKind::kVector: return tr("Exception vector");
    }
    // Reached only for a value outside the four kinds.
    return {};
}

// Vectors appear in decimal and hexadecimal, as in "32 ($20)", and addresses as hexadecimal alone.
// A range of a single value is written once, without a dash.
QString BreakpointsWindow::range_text(const debug::Breakpoint& b) {
    if (b.kind == BreakKind::kVector) {
        const QString first = QString("%1 ($%2)").arg(b.first).arg(hex_text(b.first, 2));
        return b.first == b.last ? first : first + QString(" - %1 ($%2)").arg(b.last).arg(hex_text(b.last, 2));
    }
    const QString first = hex_text(b.first, 6);
    return b.first == b.last ? first : first + " - " + hex_text(b.last, 6);
}

QString BreakpointsWindow::access_text(const debug::Breakpoint& b) {
    // These kinds offer no choice of access, so the cell stays empty instead of showing the full
    // mask that add stores for them.
    if (b.kind == BreakKind::kExecution || b.kind == BreakKind::kVector) return {};
    QStringList parts;
    if (b.access & debug::kRead) parts << tr("read");
    if (b.access & debug::kWrite) parts << tr("write");
    return parts.join('/');
}

QString BreakpointsWindow::sizes_text(const debug::Breakpoint& b) {
    if (b.kind != BreakKind::kMemory && b.kind != BreakKind::kIo) return {};
    // Must come before the single tests, or a full mask would be spelled out size by size.
    if ((b.sizes & debug::kAnySize) == debug::kAnySize) return tr("any");
    QStringList parts;
    if (b.sizes & debug::kByte) parts << ".b";
    if (b.sizes & debug::kWord) parts << ".w";
    if (b.sizes & debug::kLong) parts << ".l";
    return parts.join(' ');
}

// Adapts the form to the chosen kind. Disabled boxes keep their check marks, so the user's
// selection is still there on returning to a memory or I/O breakpoint.
void BreakpointsWindow::kind_chosen() {
    const auto kind = BreakKind(kind_->currentData().toInt());
    const bool access = kind == BreakKind::kMemory || kind == BreakKind::kIo;
    for (QCheckBox* box : {read_, write_, byte_, word_, long_}) box->setEnabled(access);
    first_->setPlaceholderText(kind == BreakKind::kVector ? tr("vector, e.g. 20 or #32") : tr("address, e.g. FE0100"));
}

// Checks the input in stages, first the numbers and then the whole breakpoint, before the machine
// is asked to add it. Returns the new id, or -1 with the reason in error_.
int BreakpointsWindow::add(BreakKind kind, const QString& first, const QString& last, uint8_t access, uint8_t sizes) {
    const uint32_t max = kind == BreakKind::kVector ? kLastVector : debug::kAddressMask;
    const std::optional<uint32_t> from = parse_number(first, max);
    // An empty end means a single value: FE0100 alone gives the range FE0100 to FE0100. If the
    // start did not parse, the copied end is missing too and the next test catches both.
    const std::optional<uint32_t> to = last.trimmed().isEmpty() ? from : parse_number(last, max);
    if (!from || !to) {
        error_->setText(kind == BreakKind::kVector ? tr("A vector is a number from 0 to FF.")
                                                   : tr("An address is a hexadecimal number up to FFFFFF."));
        return -1;
    }
    debug::Breakpoint b{kind, *from, *to, access, sizes};
    // The boxes are disabled for these kinds but may be unchecked from an earlier choice, so their
    // state is replaced by the full masks.
    if (kind == BreakKind::kExecution || kind == BreakKind::kVector) {
        b.access = debug::kRead | debug::kWrite;
        b.sizes = debug::kAnySize;
    }
    if (!b.valid()) {
        QString why = tr("The range must not end before it starts.");
        if (*from <= *to) {
            if (kind == BreakKind::kIo)
                why = tr("I/O registers lie between E00000 and FFFFFF.");
            else
                why = tr("Choose reading, writing or both, and at least one size.");
        }
        error_->setText(why);
        return -1;
    }
    // b is captured by reference, which works because the result is needed here and b lives until
    // this function returns.
    const std::optional<int> id = session_.call([&b](Machine& m) { return BreakpointsModel::add(m, b); });
    if (!id || *id < 0) {
        error_->setText(tr("All %1 breakpoints are in use.").arg(Debugger::kMaxBreakpoints));
        return -1;
    }
    // An earlier message stays visible until an add succeeds or another message replaces it.
    error_->clear();
    session_.refresh();
    return *id;
}

// Packs the boxes into the two bit masks of a breakpoint. They are read whether enabled or not;
// add decides whether they matter for the kind.
int BreakpointsWindow::add_from_form() {
    const uint8_t access = uint8_t((read_->isChecked() ? debug::kRead : 0) | (write_->isChecked() ? debug::kWrite : 0));
    const uint8_t sizes = uint8_t((byte_->isChecked() ? debug::kByte : 0) | (word_->isChecked() ? debug::kWord : 0) |
                                  (long_->isChecked() ? debug::kLong : 0));
    return add(BreakKind(kind_->currentData().toInt()), first_->text(), last_->text(), access, sizes);
}

// Rows are translated to ids before anything is removed. The ids do not depend on row positions,
// so several breakpoints can go in one call without later ones shifting under the loop.
void BreakpointsWindow::remove_selected() {
    std::vector<int> ids;
    // The row check keeps a selection from reaching past the filled part of the model's entries.
    for (const QModelIndex& index : list_->selectionModel()->selectedRows())
        if (index.row() < model_.count()) ids.push_back(model_.entry(index.row()).id);
    if (ids.empty()) return;
    session_.call([&ids](Machine& m) {
        for (int id : ids) BreakpointsModel::remove(m, id);
    });
    session_.refresh();
}

// Clears the debugger's whole list, including breakpoints that were not added through this form.
void BreakpointsWindow::remove_all() {
    session_.call([](Machine& m) { BreakpointsModel::clear(m); });
    session_.refresh();
}

void BreakpointsWindow::item_changed(QTableWidgetItem* item) {
    // Changes made by show_model are ignored. Without filling_, setting a check mark there would
    // call the machine and request another refresh in the middle of the redraw.
    if (filling_ || item->column() != kOnColumn || item->row() >= model_.count()) return;
    // The row is not the id: with ids 0 and 3 in use, row 1 belongs to id 3.
    const int id = model_.entry(item->row()).id;
    const bool on = item->checkState() == Qt::Checked;
    session_.call([id, on](Machine& m) { BreakpointsModel::enable(m, id, on); });
    session_.refresh();
}

// Brings the table in line with model_ while reusing the cells it already has. When the watch is
// not attached the table keeps its last contents.
void BreakpointsWindow::show_model() {
    if (!watch_.attached()) return;
    filling_ = true;
    // Surplus rows are dropped here; new rows start without items, which the loop below creates.
    list_->setRowCount(model_.count());
    for (int i = 0; i < model_.count(); ++i) {
        const BreakpointsModel::Entry& e = model_.entry(i);
        const QString texts[kColumns] = {QString(),
                                         QString::number(e.id),
                                         kind_text(e.breakpoint.kind),
                                         range_text(e.breakpoint),
                                         access_text(e.breakpoint),
                                         sizes_text(e.breakpoint),
                                         QString::number(e.hits)};
        for (int c = 0; c < kColumns; ++c) {
            QTableWidgetItem* item = list_->item(i, c);
            if (!item) {
                item = new QTableWidgetItem;
                // No cell is editable, and only the first column takes a check mark.
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                               (c == kOnColumn ? Qt::ItemIsUserCheckable : Qt::NoItemFlags));
                list_->setItem(i, c, item);
            }
            // Unchanged cells are left alone, which spares the table needless updates.
            if (item->text() != texts[c]) item->setText(texts[c]);
            QFont f = item->font();
            // Set on every pass, not only for the breakpoint that stopped the machine, because a
            // reused cell may still be bold from an earlier stop or from another breakpoint.
            f.setBold(e.id == model_.stopped_by());
            item->setFont(f);
        }
        // Comes after the column loop, which makes sure that the item exists.
        list_->item(i, kOnColumn)->setCheckState(e.breakpoint.enabled ? Qt::Checked : Qt::Unchecked);
    }
    // Widths are measured last, once the texts and the bold font are in place.
    list_->resizeColumnsToContents();
    filling_ = false;
}

}  // namespace mivoda
