// The "Trace" entry's dialog: the file the trace goes to, which bus accesses it
// shows under each instruction, and when it starts and ends (at an address, after
// a number of instructions, or when the user stops it).
#pragma once

#include <QDialog>
#include <optional>

#include "machine/debugger.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace mivoda {

class TraceDialog final : public QDialog {
    Q_OBJECT
public:
    TraceDialog(const QString& file, QWidget* parent = nullptr);

    // The options as filled in; nothing (with the reason shown) while they are not
    // complete.
    std::optional<debug::TraceOptions> options();

    QLineEdit* file() const { return file_; }
    QComboBox* bus() const { return bus_; }
    QLineEdit* start_at() const { return start_; }
    QLineEdit* stop_at() const { return stop_; }
    QSpinBox* limit() const { return limit_; }
    QLabel* error() const { return error_; }

    void accept() override;

private:
    void browse();

    QLineEdit* file_ = nullptr;
    QComboBox* bus_ = nullptr;
    QLineEdit* start_ = nullptr;
    QLineEdit* stop_ = nullptr;
    QSpinBox* limit_ = nullptr;
    QLabel* error_ = nullptr;
};

}  // namespace mivoda
