/*
 * Shows a device model's sections as a two-level tree and keeps it current. The session's
 * refreshed signal runs show_model, which asks the model for its text, rewrites the existing items
 * and then calls the shown hook for derived windows. Items are matched by position, so a model may
 * change its titles, rows or counts between refreshes.
 */
#include "frontend/qt/debug/device_window.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "frontend/qt/debug/debug_session.h"

namespace mivoda {

// The context is spelt out because a free function has no tr() of its own.
QString on_off(bool on) {
    return on ? QCoreApplication::translate("mivoda::DeviceModel", "on")
              : QCoreApplication::translate("mivoda::DeviceModel", "off");
}

QString yes_no(bool yes) {
    return yes ? QCoreApplication::translate("mivoda::DeviceModel", "yes")
               : QCoreApplication::translate("mivoda::DeviceModel", "no");
}

DeviceWindow::DeviceWindow(DebugSession& session, DeviceModel& model, const QString& title, const char* name,
                           QWidget* parent)
    : QDockWidget(title, parent), session_(session), model_(model), watch_(session, model, *this) {
    setObjectName(name);
    auto* body = new QWidget(this);
    layout_ = new QVBoxLayout(body);
    tree_ = new QTreeWidget(body);
    // Derived from the window's name: "debug_layers" gives "debug_layers_tree".
    tree_->setObjectName(QString(name) + "_tree");
    tree_->setColumnCount(kColumns);
    tree_->setHeaderLabels({tr("Name"), tr("Value"), tr("Meaning")});
    tree_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    tree_->setUniformRowHeights(true);
    tree_->header()->setStretchLastSection(true);
    layout_->addWidget(tree_, 1);
    setWidget(body);
    connect(&session_, &DebugSession::refreshed, this, &DeviceWindow::show_model);
}

// Matches the displayed, translated text. A section of the right title without the row does not
// end the search, so a later section of the same title is tried too.
QString DeviceWindow::value(const QString& section, const QString& name) const {
    for (int s = 0; s < tree_->topLevelItemCount(); ++s) {
        const QTreeWidgetItem* top = tree_->topLevelItem(s);
        if (top->text(kNameColumn) != section) continue;
        for (int r = 0; r < top->childCount(); ++r)
            if (top->child(r)->text(kNameColumn) == name) return top->child(r)->text(kValueColumn);
    }
    return {};
}

void DeviceWindow::show_model() {
    // The signal is the session's, so it can arrive while this window's watch is detached; the
    // tree then keeps its last contents.
    if (!watch_.attached()) return;
    const std::vector<DeviceSection> sections = model_.sections();
    // Read before items are made: columns are sized only when an empty tree is filled, so widths
    // the user drags later stay.
    const bool first = tree_->topLevelItemCount() == 0;
    // Sections and rows are set in place; only a changed count adds or drops items.
    while (tree_->topLevelItemCount() > int(sections.size()))
        delete tree_->takeTopLevelItem(tree_->topLevelItemCount() - 1);
    for (size_t s = 0; s < sections.size(); ++s) {
        const DeviceSection& section = sections[s];
        QTreeWidgetItem* top = tree_->topLevelItem(int(s));
        if (!top) {
            // Made inside the tree, as spanning and expansion have no effect on an item that
            // belongs to none.
            top = new QTreeWidgetItem(tree_);
            top->setFirstColumnSpanned(true);
            top->setExpanded(true);
        }
        if (top->text(kNameColumn) != section.title) top->setText(kNameColumn, section.title);
        while (top->childCount() > int(section.rows.size())) delete top->takeChild(top->childCount() - 1);
        for (size_t r = 0; r < section.rows.size(); ++r) {
            const DeviceRow& row = section.rows[r];
            QTreeWidgetItem* item = top->child(int(r));
            if (!item) item = new QTreeWidgetItem(top);
            const QString texts[kColumns] = {row.name, row.value, row.note};
            for (int c = 0; c < kColumns; ++c)
                if (item->text(c) != texts[c]) item->setText(c, texts[c]);
        }
    }
    if (first) {
        tree_->resizeColumnToContents(kNameColumn);
        tree_->resizeColumnToContents(kValueColumn);
    }
    shown();
}

}  // namespace mivoda
