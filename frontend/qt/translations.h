// The desktop program in the user's language: our own texts and Qt's (the standard
// buttons and dialogs) from the translations built into the program, chosen by the
// system locale. The source texts are English, so English needs no translation.
#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>

#include "core/language.h"

namespace mivoda {

class Translations {
public:
    // Installs the translations `locale` asks for in the application, which must
    // exist; they stay installed while this object lives.
    explicit Translations(const QLocale& locale = QLocale::system());
    ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

    Language language() const { return language_; }

private:
    QTranslator ours_;
    QTranslator qt_;
    bool ours_installed_ = false;
    bool qt_installed_ = false;
    Language language_ = Language::English;
};

// Which of the program's languages a locale asks for: the first of its user
// interface languages that is English or Japanese, else English.
Language language_for(const QLocale& locale);

// The language the installed translation speaks (English when none is installed),
// so that the machine's messages match the widgets around them.
Language desktop_language();

// A text marked with QT_TR_NOOP outside any class (a table at namespace scope, whose
// context is the namespace) in the installed language.
QString tr_text(const char* source);

}  // namespace mivoda
