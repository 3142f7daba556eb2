// The breakpoints window: the list (switch each on or off, remove it) and a form
// for a new one: on execution at an address or in a range, on memory reads or
// writes in a range and of chosen access sizes, on I/O register accesses, or on
// the CPU entering an exception or interrupt vector.
#pragma once

#include <QDockWidget>

#include "frontend/qt/debug/breakpoints_model.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QTableWidgetItem;

namespace mivoda {

class DebugSession;

class BreakpointsWindow final : public QDockWidget {
    Q_OBJECT
public:
    enum Column { kOnColumn, kIdColumn, kKindColumn, kRangeColumn, kAccessColumn, kSizesColumn, kHitsColumn, kColumns };

    BreakpointsWindow(DebugSession& session, QWidget* parent = nullptr);

    const BreakpointsModel& model() const { return model_; }
    QTableWidget* list() const { return list_; }

    // A breakpoint from the form's fields (`last` empty: the same as `first`); its
    // id, or -1 with the reason shown under the form.
    int add(debug::BreakKind kind, const QString& first, const QString& last, uint8_t access, uint8_t sizes);
    // The form as filled in.
    int add_from_form();
    void remove_selected();
    void remove_all();

    // How the list shows a breakpoint's kind, range, access and sizes.
    static QString kind_text(debug::BreakKind kind);
    static QString range_text(const debug::Breakpoint& b);
    static QString access_text(const debug::Breakpoint& b);
    static QString sizes_text(const debug::Breakpoint& b);

private:
    void show_model();
    void item_changed(QTableWidgetItem* item);
    void kind_chosen();

    DebugSession& session_;
    BreakpointsModel model_;
    ModelWatch watch_;
    bool filling_ = false;
    QTableWidget* list_ = nullptr;
    QComboBox* kind_ = nullptr;
    QLineEdit* first_ = nullptr;
    QLineEdit* last_ = nullptr;
    QCheckBox* read_ = nullptr;
    QCheckBox* write_ = nullptr;
    QCheckBox* byte_ = nullptr;
    QCheckBox* word_ = nullptr;
    QCheckBox* long_ = nullptr;
    QLabel* error_ = nullptr;
};

}  // namespace mivoda
