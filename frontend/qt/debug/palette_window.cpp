/*
 * Adds two grids of colour swatches, one for each palette bank, to a device window and keeps them
 * up to date. The grids get all their cells when built, and a redraw then only changes the cells,
 * reading each entry from the model and converting its word to a screen colour.
 */
#include "frontend/qt/debug/palette_window.h"

#include <QHeaderView>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "frontend/qt/debug/debug_format.h"

namespace mivoda {

namespace {

constexpr int kSwatchSize = 18;

// Makes one grid with an item in every cell, which shown() relies on when it asks for them. The
// headers add up to the entry number: row 30, column A is entry 3A.
QTableWidget* swatch_grid(QWidget* parent, const char* name) {
    constexpr int rows = PaletteModel::kEntries / PaletteWindow::kGridColumns;
    auto* grid = new QTableWidget(rows, PaletteWindow::kGridColumns, parent);
    grid->setObjectName(name);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QStringList columns, lines;
    for (int c = 0; c < PaletteWindow::kGridColumns; ++c) columns << hex_text(uint32_t(c), 1);
    for (int r = 0; r < rows; ++r) lines << hex_text(uint32_t(r * PaletteWindow::kGridColumns), 2);
    grid->setHorizontalHeaderLabels(columns);
    grid->setVerticalHeaderLabels(lines);
    grid->horizontalHeader()->setDefaultSectionSize(kSwatchSize);
    grid->verticalHeader()->setDefaultSectionSize(kSwatchSize);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < PaletteWindow::kGridColumns; ++c) {
            auto* item = new QTableWidgetItem;
            // Leaves out the editable flag, as the swatches only show the palette.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            grid->setItem(r, c, item);
        }
    return grid;
}

}  // namespace

PaletteWindow::PaletteWindow(DebugSession& session, QWidget* parent)
    : DeviceWindow(session, model_, tr("Palette"), "debug_palette", parent) {
    auto* tabs = new QTabWidget(this);
    graphic_ = swatch_grid(tabs, "debug_palette_graphic");
    text_ = swatch_grid(tabs, "debug_palette_text");
    tabs->addTab(graphic_, tr("Graphic"));
    tabs->addTab(text_, tr("Text and sprites"));
    body_layout()->addWidget(tabs, 2);
}

// Walks both banks with the same steps; swatches() picks the grid that goes with the bank.
void PaletteWindow::shown() {
    for (const PaletteModel::Bank bank : {PaletteModel::Bank::kGraphic, PaletteModel::Bank::kText}) {
        QTableWidget* grid = swatches(bank);
        for (int i = 0; i < PaletteModel::kEntries; ++i) {
            const uint16_t grbi = model_.entry(bank, i);
            // Entries run along the rows: entry 3A, 58 in decimal, is at row 3, column 10.
            QTableWidgetItem* item = grid->item(i / kGridColumns, i % kGridColumns);
            const QColor colour = QColor::fromRgb(PaletteModel::rgb(grbi));
            if (item->background().color() != colour) item->setBackground(colour);
            const QString tip = tr("%1: %2").arg(hex_text(uint32_t(i), 2), hex_text(grbi, 4));
            if (item->toolTip() != tip) item->setToolTip(tip);
        }
    }
}

}  // namespace mivoda
