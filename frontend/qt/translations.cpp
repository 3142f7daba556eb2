#include "frontend/qt/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace mivoda {

namespace {

// The context of QT_TR_NOOP at namespace scope.
constexpr const char* kNamespaceContext = "mivoda";
// Translated by each translation into the code of its language.
const char* const kLanguageCode = QT_TRANSLATE_NOOP("mivoda::Translations", "en");
// Where the build puts our translations among the program's resources.
constexpr const char* kResourceFolder = ":/i18n";

}  // namespace

Language language_for(const QLocale& locale) {
    for (const QString& name : locale.uiLanguages()) {
        const QLocale l(name);
        if (l.language() == QLocale::Japanese) return Language::Japanese;
        if (l.language() == QLocale::English || l.language() == QLocale::C) return Language::English;
    }
    return Language::English;
}

Translations::Translations(const QLocale& locale) : language_(language_for(locale)) {
    if (language_ != Language::Japanese) return;
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    ours_installed_ =
        ours_.load(japanese, "mivoda", "_", kResourceFolder) && QCoreApplication::installTranslator(&ours_);
    // Qt's own texts come with Qt's translations package; without it its buttons
    // stay English.
    qt_installed_ = qt_.load(japanese, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
                    QCoreApplication::installTranslator(&qt_);
    if (!ours_installed_) language_ = Language::English;
}

Translations::~Translations() {
    if (qt_installed_) QCoreApplication::removeTranslator(&qt_);
    if (ours_installed_) QCoreApplication::removeTranslator(&ours_);
}

Language desktop_language() {
    const QString code = QCoreApplication::translate("mivoda::Translations", kLanguageCode);
    return code == QLatin1String("ja") ? Language::Japanese : Language::English;
}

QString tr_text(const char* source) { return QCoreApplication::translate(kNamespaceContext, source); }

}  // namespace mivoda
