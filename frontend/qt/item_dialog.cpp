/*
 * Asks the user to pick one entry of a list and gives back its index. ask() builds the dialog,
 * runs it modally and turns the result into an index or nothing, while the constructor ties the OK
 * button to whether the list has a current row.
 */
#include "frontend/qt/item_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivoda {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString text_of(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

ItemDialog::ItemDialog(std::string_view title, std::string_view question, const std::vector<std::string>& items,
                       int preselected, QWidget* parent)
    : QDialog(parent) {
    setObjectName("mivoda_item_dialog");
    setWindowTitle(text_of(title));
    auto* label = new QLabel(text_of(question), this);
    list_ = new QListWidget(this);
    list_->setObjectName("items");
    for (const std::string& item : items) list_->addItem(text_of(item));
    // An index outside the list, such as -1, makes no preselection.
    if (preselected >= 0 && preselected < list_->count()) list_->setCurrentRow(preselected);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double click takes the item at once.
    connect(list_, &QListWidget::itemActivated, this, &QDialog::accept);
    // Without a current item there is nothing to take.
    auto enable_ok = [this, buttons] { buttons->button(QDialogButtonBox::Ok)->setEnabled(list_->currentRow() >= 0); };
    connect(list_, &QListWidget::currentRowChanged, this, enable_ok);
    // The signal was connected after the preselection, so the button's first state has to be set
    // by hand.
    enable_ok();
    auto* column = new QVBoxLayout(this);
    column->addWidget(label);
    column->addWidget(list_);
    column->addWidget(buttons);
}

int ItemDialog::chosen() const { return list_->currentRow(); }

std::optional<int> ItemDialog::ask(std::string_view title, std::string_view question,
                                   const std::vector<std::string>& items, int preselected, QWidget* parent) {
    ItemDialog dialog(title, question, items, preselected, parent);
    // An accepted dialog without a current row counts as a cancel, so a returned index is not
    // negative.
    if (dialog.exec() != QDialog::Accepted || dialog.chosen() < 0) return std::nullopt;
    return dialog.chosen();
}

}  // namespace mivoda
