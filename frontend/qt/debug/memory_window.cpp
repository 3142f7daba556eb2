/*
 * Builds a dock that shows a stretch of the guest's memory and lets the user move through it or
 * change it. Moves and options go to the model first and then ask the session for a refresh; the
 * table is redrawn from the model when the session signals that it has refreshed. An edit goes the
 * other way: the cell's text becomes bytes, the bytes go to the machine through the session, and
 * the table is filled again from the model. Filling and editing raise the same signal of the
 * table, so a flag tells them apart.
 */
#include "frontend/qt/debug/memory_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <vector>

#include "frontend/qt/debug/cpu_model.h"
#include "frontend/qt/debug/debug_format.h"
#include "frontend/qt/debug/debug_session.h"
#include "machine/machine.h"

namespace mivoda {

using Cell = MemoryModel::Cell;

namespace {

// Bytes shown as characters: printable ASCII; the rest as a dot.
constexpr uint8_t kFirstPrintable = 0x20, kLastPrintable = 0x7E;
// How a byte that was not read shows: a device's register, a bus error.
const QString kDeviceText = QStringLiteral("--");
const QString kBusErrorText = QStringLiteral("??");

}  // namespace

// Members are built in the order the header declares them, so model_ exists by the time watch_ is
// given it; keep that order.
MemoryWindow::MemoryWindow(DebugSession& session, QWidget* parent)
    : QDockWidget(tr("Memory"), parent), session_(session), watch_(session, model_, *this) {
    setObjectName("debug_memory");
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(tr("Address"), body));
    address_ = new QLineEdit(body);
    address_->setObjectName("debug_memory_address");
    connect(address_, &QLineEdit::returnPressed, this, [this] { go_to(address_->text()); });
    bar->addWidget(address_);
    bar->addWidget(new QLabel(tr("Follow"), body));
    follow_ = new QComboBox(body);
    follow_->setObjectName("debug_memory_follow");
    follow_->addItem(tr("(none)"), -1);
    for (int n = 0; n < debug::kRegisterCount; ++n) {
        const debug::Register r = CpuModel::register_at(n);
        // SR holds flags and not an address, so it is left out. The list's rows then need not
        // match register numbers, so each row carries its number as data, with -1 for no register.
        if (r != debug::Register::kSr) follow_->addItem(CpuModel::register_name(r), n);
    }
    // activated comes from the user's choice alone, so the setCurrentIndex calls below do not come
    // back through here.
    connect(follow_, &QComboBox::activated, this, [this] {
        const int n = follow_->currentData().toInt();
        follow(n < 0 ? std::nullopt : std::optional<debug::Register>(CpuModel::register_at(n)));
    });
    bar->addWidget(follow_);
    devices_ = new QCheckBox(tr("Read device registers"), body);
    devices_->setObjectName("debug_memory_devices");
    devices_->setToolTip(tr("Some device registers change when they are read"));
    connect(devices_, &QCheckBox::toggled, this, &MemoryWindow::read_devices);
    bar->addWidget(devices_);
    auto* up = new QPushButton(QStringLiteral("\u25B2"), body);
    up->setObjectName("debug_memory_up");
    connect(up, &QPushButton::clicked, this, [this] { scroll(-MemoryModel::kRows); });
    auto* down = new QPushButton(QStringLiteral("\u25BC"), body);
    down->setObjectName("debug_memory_down");
    connect(down, &QPushButton::clicked, this, [this] { scroll(MemoryModel::kRows); });
    bar->addWidget(up);
    bar->addWidget(down);
    bar->addStretch();
    layout->addLayout(bar);

    table_ = new QTableWidget(MemoryModel::kRows, MemoryModel::kColumns + 1, body);
    table_->setObjectName("debug_memory_table");
    table_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QStringList columns;
    for (int c = 0; c < MemoryModel::kColumns; ++c) columns << hex_text(uint32_t(c), 1);
    columns << tr("Text");
    table_->setHorizontalHeaderLabels(columns);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // show_model uses the items without a null check, so every cell must get one here.
    for (int r = 0; r < MemoryModel::kRows; ++r)
        for (int c = 0; c <= MemoryModel::kColumns; ++c) {
            auto* item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
            table_->setItem(r, c, item);
        }
    connect(table_, &QTableWidget::itemChanged, this, &MemoryWindow::cell_edited);
    layout->addWidget(table_, 1);
    error_ = new QLabel(body);
    error_->setObjectName("debug_memory_error");
    layout->addWidget(error_);
    setWidget(body);

    connect(&session_, &DebugSession::refreshed, this, &MemoryWindow::show_model);
}

// Text that does not parse sets the message and leaves the model, the list and the view as they
// were.
bool MemoryWindow::go_to(const QString& text) {
    const std::optional<uint32_t> a = parse_number(text, debug::kAddressMask);
    if (!a) {
        error_->setText(tr("An address is a hexadecimal number up to FFFFFF."));
        return false;
    }
    error_->clear();
    model_.go_to(*a);
    follow_->setCurrentIndex(0);
    session_.refresh();
    return true;
}

void MemoryWindow::follow(std::optional<debug::Register> r) {
    model_.follow(r);
    const int index = follow_->findData(r ? int(*r) : -1);
    // findData gives -1 for a value with no row; the list then keeps its choice although the model
    // has been told of the register.
    if (index >= 0) follow_->setCurrentIndex(index);
    session_.refresh();
}

void MemoryWindow::read_devices(bool on) {
    model_.read_devices(on);
    // When the call comes from code, setChecked emits toggled and runs this method once more with
    // the same value; the box then agrees, so it goes no deeper.
    if (devices_->isChecked() != on) devices_->setChecked(on);
    session_.refresh();
}

void MemoryWindow::scroll(int rows) {
    model_.scroll(rows);
    follow_->setCurrentIndex(0);
    session_.refresh();
}

// Compares the number of bytes the machine took with the number asked for. No result from the call
// counts as a failure, like a short count. The view is refreshed either way, as part of the bytes
// may have gone in.
bool MemoryWindow::write(uint32_t address, const std::vector<uint8_t>& bytes) {
    const int count = int(bytes.size());
    const std::optional<int> written =
        session_.call([&](Machine& m) { return MemoryModel::write(m, address, bytes.data(), count); });
    const bool ok = written && *written == count;
    // The count written leads to the address refused: 4 bytes from 000FFE with 2 written name
    // 001000. Without a result the start address is named, and the mask wraps a sum past FFFFFF to
    // 0.
    if (!ok)
        error_->setText(tr("The machine refused the write at %1.")
                            .arg(hex_text((address + uint32_t(written.value_or(0))) & debug::kAddressMask, 6)));
    else
        error_->clear();
    session_.refresh();
    return ok;
}

// Takes the digits in pairs, so "4E 71" gives the bytes 4E and 71. All pairs are parsed before the
// write, so empty text, an odd digit or a bad pair leaves memory untouched.
bool MemoryWindow::write_hex(uint32_t address, const QString& text) {
    QString digits = text;
    digits.remove(' ');
    if (digits.isEmpty() || digits.size() % 2) return false;
    std::vector<uint8_t> bytes;
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        const std::optional<uint32_t> v = parse_number(digits.mid(i, 2), 0xFF);
        if (!v) return false;
        bytes.push_back(uint8_t(*v));
    }
    return write(address, bytes);
}

void MemoryWindow::cell_edited(QTableWidgetItem* item) {
    // show_model's own changes arrive here too; without this check a redraw would be written to
    // the machine as if typed.
    if (filling_) return;
    const int row = item->row(), column = item->column();
    const uint32_t row_start = model_.address(row * MemoryModel::kColumns);
    if (column == kTextColumn) {
        // The characters typed go over the row from its start.
        const QByteArray latin = item->text().toLatin1();
        std::vector<uint8_t> bytes(latin.begin(), latin.end());
        // Longer text is cut so that it cannot run into the next row; shorter text leaves the rest
        // of the row alone.
        if (bytes.size() > size_t(MemoryModel::kColumns)) bytes.resize(MemoryModel::kColumns);
        if (!bytes.empty()) write(row_start, bytes);
    } else if (!write_hex(row_start + uint32_t(column), item->text())) {
        error_->setText(tr("A byte is two hexadecimal digits."));
    }
    show_model();
}

void MemoryWindow::show_model() {
    if (!watch_.attached()) return;
    // Setting an item's text or font emits itemChanged, so the flag must stay up until the last
    // item is done, and a return added in between would block later edits.
    filling_ = true;
    QStringList rows;
    for (int r = 0; r < MemoryModel::kRows; ++r) {
        rows << hex_text(model_.address(r * MemoryModel::kColumns), 6);
        QString text;
        for (int c = 0; c < MemoryModel::kColumns; ++c) {
            const int n = r * MemoryModel::kColumns + c;
            const uint8_t v = model_.value(n);
            QString shown;
            switch (model_.cell(n)) {
            case Cell::kValue: shown = hex_text(v, 2); break;
            case Cell::kDevice: shown = kDeviceText; break;
            case Cell::kBusError: shown = kBusErrorText; break;
            }
            QTableWidgetItem* item = table_->item(r, c);
            if (item->text() != shown) item->setText(shown);
            QFont f = item->font();
            f.setBold(n == model_.marked());
            item->setFont(f);
            // A byte that was not read gets a dot whatever value() holds for it.
            text +=
                model_.cell(n) == Cell::kValue && v >= kFirstPrintable && v <= kLastPrintable ? QChar(v) : QChar('.');
        }
        QTableWidgetItem* item = table_->item(r, kTextColumn);
        if (item->text() != text) item->setText(text);
    }
    table_->setVerticalHeaderLabels(rows);
    table_->resizeColumnsToContents();
    filling_ = false;
}

}  // namespace mivoda
