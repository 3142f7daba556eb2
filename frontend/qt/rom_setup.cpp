/*
 * Makes sure the program directory holds an IPL ROM image before the machine uses it.
 * ensure_rom_images answers at once when one is present; otherwise RomSetup::choose loops through
 * an offer, a file dialog, a check and a copy. A cancelled dialog, a refused image or a failed
 * copy leads back to the offer, so the loop ends only with a successful copy or with the user
 * quitting. The boxes run their own event loops through exec, so a QApplication must exist by
 * then.
 */
#include "frontend/qt/rom_setup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>
#include <filesystem>

#include "machine/machine.h"
#include "machine/roms.h"

namespace mivoda {

namespace {

QString from_utf8(const std::string& s) { return QString::fromStdString(s); }

// Holds only static functions; the class is there to give tr() the context "mivoda::RomSetup",
// under which the translations of these texts are looked up.
class RomSetup {
    Q_DECLARE_TR_FUNCTIONS(mivoda::RomSetup)

public:
    static bool offer_choice(QWidget* parent, const QString& what);
    static void refuse(QWidget* parent, const QString& text);
    static bool choose(QWidget* parent, const QString& program_dir, Language language);
};

// The box that says what is missing and where; true when the user wants to choose
// the image now.
bool RomSetup::offer_choice(QWidget* parent, const QString& what) {
    QMessageBox box(QMessageBox::Critical, tr("%1 Error").arg(kProductName),
                    what + "\n\n" + tr("You can choose the IPL ROM image now: it is copied into that folder."),
                    QMessageBox::NoButton, parent);
    box.setObjectName("mivoda_rom_box");
    QPushButton* choose = box.addButton(tr("&Choose the ROM Image..."), QMessageBox::AcceptRole);
    choose->setObjectName("rom_choose");
    QPushButton* quit = box.addButton(tr("&Quit"), QMessageBox::RejectRole);
    quit->setObjectName("rom_quit");
    box.setDefaultButton(choose);
    // Escape or closing the box counts as Quit, so the comparison below gives false for everything
    // but the choose button.
    box.setEscapeButton(quit);
    box.exec();
    return box.clickedButton() == choose;
}

void RomSetup::refuse(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, tr("%1 Error").arg(kProductName), text, QMessageBox::Ok, parent);
    box.setObjectName("mivoda_rom_refused");
    box.exec();
}

bool RomSetup::choose(QWidget* parent, const QString& program_dir, Language language) {
    const std::filesystem::path dir(program_dir.toStdString());
    const std::string what = fill_text(kMsgNoIplRom.in(language), {program_dir.toStdString()});
    // Whoever started the program from a terminal reads it there too.
    std::fprintf(stderr, "mivoda: %s\n", what.c_str());
    // Kept outside the loop, so that after a refusal the next dialog opens in the folder of the
    // file last chosen.
    QString start = QDir::homePath();
    while (offer_choice(parent, from_utf8(what))) {
        QFileDialog dialog(parent, tr("Choose the X68000's IPL ROM image"), start);
        dialog.setObjectName("mivoda_rom_dialog");
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters({tr("ROM images (*.dat *.rom *.bin)"), tr("All files (*)")});
        // Cancelling the file dialog is not giving up: it returns to the offer, where the user can
        // quit. The test for an empty list guards first() below.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) continue;
        const QString chosen = dialog.selectedFiles().first();
        start = QFileInfo(chosen).absolutePath();
        // Checked before anything is copied, so a file that fails the check never reaches the
        // program directory.
        const RomImageProblem problem = check_ipl_rom_image(chosen.toStdString());
        if (problem != RomImageProblem::None) {
            refuse(parent, tr("\"%1\" cannot serve as the IPL ROM image.\n%2")
                               .arg(chosen, QString::fromUtf8(rom_image_problem_text(problem, language))));
            continue;
        }
        const FileStatus copied = install_rom_images(chosen.toStdString(), dir);
        if (!copied.ok()) {
            refuse(
                parent,
                tr("The IPL ROM image could not be copied into %1.\n%2").arg(program_dir, from_utf8(copied.reason())));
            continue;
        }
        return true;
    }
    return false;
}

}  // namespace

bool ensure_rom_images(QWidget* parent, const QString& program_dir, Language language) {
    // The short circuit keeps all boxes away when an image is present. After choose there is no
    // second look at the directory: its true rests on install_rom_images having reported success.
    return ipl_rom_present(std::filesystem::path(program_dir.toStdString())) ||
           RomSetup::choose(parent, program_dir, language);
}

}  // namespace mivoda
