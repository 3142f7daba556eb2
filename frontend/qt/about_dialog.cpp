/*
 * Builds a small fixed-size dialog from a clickable icon, the version text and an OK button. The
 * constructor does all the wiring; the text and the link come from two static functions that need
 * no dialog.
 */
#include "frontend/qt/about_dialog.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "machine/machine.h"

namespace mivoda {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("mivoda_about");
    setWindowTitle(tr("About %1").arg(kProductName));
    icon_ = new QPushButton(this);
    icon_->setObjectName("about_icon");
    icon_->setIcon(QIcon(":/icons/mivoda-64.png"));
    icon_->setIconSize(QSize(64, 64));
    icon_->setFlat(true);
    icon_->setToolTip(documentation_url());
    // Push buttons in a dialog are auto-default, so without this Enter could open the
    // documentation while the icon has the focus.
    icon_->setAutoDefault(false);
    connect(icon_, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(QUrl(documentation_url())); });

    text_ = new QLabel(version_text(), this);
    text_->setObjectName("about_text");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(icon_);
    row->addWidget(text_, 1);
    auto* column = new QVBoxLayout(this);
    column->addLayout(row);
    column->addWidget(buttons);
    // Ties the window to the size its contents ask for, so the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Ok)->setFocus();
}

QString AboutDialog::version_text() {
    return tr("%1 version %2\nX68000 emulator for Linux").arg(kProductName, MIVODA_VERSION);
}

// Both candidates are relative to the folder of the executable, not to the working directory.
QString AboutDialog::documentation_url() {
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath("../README.md");
    const QString installed =
        QDir(QCoreApplication::applicationDirPath()).filePath("../" MIVODA_DOC_SUBDIR "/README.md");
    // The installed copy wins when both exist. canonicalFilePath resolves links and the ".." step,
    // but gives an empty string for a file that does not exist.
    for (const QString& f : {installed, beside})
        if (QFileInfo::exists(f)) return QUrl::fromLocalFile(QFileInfo(f).canonicalFilePath()).toString();
    // With neither file present the link still names the installed place, hence the absolute path,
    // which needs no existing file.
    return QUrl::fromLocalFile(QFileInfo(installed).absoluteFilePath()).toString();
}

}  // namespace mivoda
