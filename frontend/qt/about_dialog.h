// The "About" box: the product name and version, an OK button, and the program's
// icon, which opens the program's documentation in the host's browser.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace mivoda {

class AboutDialog final : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);

    static QString version_text();
    // Where the icon leads: the installed documentation, or the copy beside the
    // program when it runs from its build folder.
    static QString documentation_url();

private:
    QLabel* text_ = nullptr;
    QPushButton* icon_ = nullptr;
};

}  // namespace mivoda
