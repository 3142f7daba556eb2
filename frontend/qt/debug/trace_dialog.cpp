/*
 * Builds a form for the settings of a trace and turns what the user typed into a
 * debug::TraceOptions. The constructor creates the fields and connects the buttons, and browse()
 * only fills in the file field. options() does the checking: it reads the fields afresh on each
 * call and either returns a complete set or shows a reason in the error label. accept() runs the
 * same check before closing, so the caller can call options() again after the dialog is accepted
 * to get the values.
 */
#include "frontend/qt/debug/trace_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "frontend/qt/debug/debug_format.h"

namespace mivoda {

namespace {

// The largest instruction count the dialog takes: a billion, far more than a disk holds.
constexpr int kMaxLimit = 1000000000;

}  // namespace

TraceDialog::TraceDialog(const QString& file, QWidget* parent) : QDialog(parent) {
    setObjectName("mivoda_trace_dialog");
    setWindowTitle(tr("Trace"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* file_row = new QHBoxLayout;
    file_ = new QLineEdit(file, this);
    file_->setObjectName("trace_file");
    auto* browse_button = new QPushButton(tr("&Browse ..."), this);
    connect(browse_button, &QPushButton::clicked, this, &TraceDialog::browse);
    file_row->addWidget(file_, 1);
    file_row->addWidget(browse_button);
    form->addRow(tr("&File"), file_row);
    // Each entry carries its Bus value as item data, and options() casts that data back. The
    // entries can therefore be reordered or reworded without changing what they select.
    bus_ = new QComboBox(this);
    bus_->setObjectName("trace_bus");
    bus_->addItem(tr("Instructions only"), int(debug::TraceOptions::Bus::kNone));
    bus_->addItem(tr("With I/O register accesses"), int(debug::TraceOptions::Bus::kIo));
    bus_->addItem(tr("With every bus access"), int(debug::TraceOptions::Bus::kAll));
    form->addRow(tr("&Bus"), bus_);
    start_ = new QLineEdit(this);
    start_->setObjectName("trace_start");
    start_->setPlaceholderText(tr("at once"));
    form->addRow(tr("&Start at"), start_);
    stop_ = new QLineEdit(this);
    stop_->setObjectName("trace_stop");
    stop_->setPlaceholderText(tr("when stopped from the menu"));
    form->addRow(tr("S&top at"), stop_);
    // A spin box shows its special text at its minimum, so 0 reads "no limit" and options() passes
    // on a limit of 0. Raising the minimum would attach that text to a real count.
    limit_ = new QSpinBox(this);
    limit_->setObjectName("trace_limit");
    limit_->setRange(0, kMaxLimit);
    limit_->setSpecialValueText(tr("no limit"));
    form->addRow(tr("&Instructions"), limit_);
    layout->addLayout(form);
    error_ = new QLabel(this);
    error_->setObjectName("trace_error");
    layout->addWidget(error_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Start &Trace"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TraceDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TraceDialog::reject);
    layout->addWidget(buttons);
}

// Save mode lets the user name a file that does not exist yet. Cancelling leaves the field as it
// was.
void TraceDialog::browse() {
    QFileDialog dialog(this, tr("Trace file"), file_->text());
    dialog.setObjectName("mivoda_trace_file_dialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        file_->setText(dialog.selectedFiles().first());
}

std::optional<debug::TraceOptions> TraceDialog::options() {
    debug::TraceOptions o;
    if (file_->text().trimmed().isEmpty()) {
        error_->setText(tr("Choose the file the trace goes to."));
        return std::nullopt;
    }
    o.file = file_->text().trimmed().toStdString();
    o.bus = debug::TraceOptions::Bus(bus_->currentData().toInt());
    // Pairs each address field with the option it fills, so both go through the same check. A
    // blank field is skipped and its option keeps the default from TraceOptions; the first bad
    // address ends the call with the error shown.
    for (auto [edit, field] : {std::pair{start_, &o.start_at}, std::pair{stop_, &o.stop_at}}) {
        if (edit->text().trimmed().isEmpty()) continue;
        const std::optional<uint32_t> a = parse_number(edit->text(), debug::kAddressMask);
        if (!a) {
            error_->setText(tr("An address is a hexadecimal number up to FFFFFF."));
            return std::nullopt;
        }
        *field = *a;
    }
    o.limit = uint64_t(limit_->value());
    error_->clear();
    return o;
}

// The base accept() closes the dialog, so it is reached only when options() yields a value.
// Otherwise the dialog stays open with the reason in the error label.
void TraceDialog::accept() {
    if (options()) QDialog::accept();
}

}  // namespace mivoda
