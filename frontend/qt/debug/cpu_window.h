// The CPU window: the registers and flags (editable), the listing around the PC,
// and the run controls: run, pause, step into, step over, step out, run to the
// listing's selected line. A double click in the listing's first column sets or
// clears an execution breakpoint there.
#pragma once

#include <QDockWidget>

#include "frontend/qt/debug/cpu_model.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTableWidgetItem;

namespace mivoda {

class DebugSession;

class CpuWindow final : public QDockWidget {
    Q_OBJECT
public:
    // The listing's columns.
    enum Column { kMarkColumn, kAddressColumn, kWordsColumn, kTextColumn, kColumns };

    CpuWindow(DebugSession& session, QWidget* parent = nullptr);

    const CpuModel& model() const { return model_; }
    QTableWidget* registers() const { return registers_; }
    QTableWidget* listing() const { return listing_; }
    QLabel* status() const { return status_; }

    // What the status line says of a stop.
    static QString stop_text(const debug::Stop& stop);

    // The run controls, as the buttons do them.
    void run();
    void pause();
    void step_into();
    void step_over();
    void step_out();
    // Runs to the listing's selected line; nothing when none is selected.
    void run_to_cursor();
    // The listing starts at the address typed (empty: follows the PC again).
    void go_to(const QString& text);

private:
    void show_model();
    void show_run_state(bool stopped);
    void register_edited(QTableWidgetItem* item);
    void flag_toggled(uint16_t bit, bool on);
    void mask_changed(int mask);
    void set_sr(uint16_t sr);
    void listing_double_clicked(int row, int column);
    // Follows the machine only while shown.

    DebugSession& session_;
    CpuModel model_;
    ModelWatch watch_;
    bool filling_ = false;
    QLabel* status_ = nullptr;
    QTableWidget* registers_ = nullptr;
    QTableWidget* listing_ = nullptr;
    QLineEdit* address_ = nullptr;
    struct Flag {
        uint16_t bit;
        QCheckBox* box;
    };
    std::array<Flag, 7> flags_{};
    QSpinBox* mask_ = nullptr;
    QPushButton* run_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* step_into_ = nullptr;
    QPushButton* step_over_ = nullptr;
    QPushButton* step_out_ = nullptr;
    QPushButton* run_to_ = nullptr;
};

}  // namespace mivoda
