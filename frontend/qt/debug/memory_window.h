// The memory window: bytes in hexadecimal and as characters, edited in place (a
// byte's cell takes two hex digits, the character column the text typed over the
// row), a place to go to, a register to follow, and whether device registers are
// read (off at first: some change when read).
#pragma once

#include <QDockWidget>

#include "frontend/qt/debug/memory_model.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QTableWidgetItem;

namespace mivoda {

class DebugSession;

class MemoryWindow final : public QDockWidget {
    Q_OBJECT
public:
    // The table: a column per byte of a row, then the characters.
    static constexpr int kTextColumn = MemoryModel::kColumns;

    MemoryWindow(DebugSession& session, QWidget* parent = nullptr);

    const MemoryModel& model() const { return model_; }
    QTableWidget* table() const { return table_; }

    // The view starts at the address typed; false when it is not one.
    bool go_to(const QString& text);
    // Follows a register (nothing: stays where it is).
    void follow(std::optional<debug::Register> r);
    void read_devices(bool on);
    void scroll(int rows);
    // Writes the bytes given as hex digits (pairs, spaces allowed) from `address`;
    // false when the text is not bytes or the machine refused one.
    bool write_hex(uint32_t address, const QString& text);

private:
    void show_model();
    void cell_edited(QTableWidgetItem* item);
    bool write(uint32_t address, const std::vector<uint8_t>& bytes);

    DebugSession& session_;
    MemoryModel model_;
    ModelWatch watch_;
    bool filling_ = false;
    QLineEdit* address_ = nullptr;
    QComboBox* follow_ = nullptr;
    QCheckBox* devices_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* error_ = nullptr;
};

}  // namespace mivoda
