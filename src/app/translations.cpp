#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tarnwick {

namespace {
const QString kProgramTranslations = QStringLiteral(":/translations");

// A translator owned by the application, installed when its file for `locale` loads.
bool install(const QLocale& locale, const QString& name, const QString& folder) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(locale, name, QStringLiteral("_"), folder) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}
} // namespace

QString installTranslations() {
    if (!QCoreApplication::instance())
        return {};
    // The user's languages in their order of preference; the first one the program has wins.
    const QLocale wanted = QLocale::system();
    auto* program = new QTranslator(QCoreApplication::instance());
    if (!program->load(wanted, QStringLiteral("tarnwick"), QStringLiteral("_"), kProgramTranslations) ||
        !QCoreApplication::installTranslator(program)) {
        delete program;
        return {};
    }
    // Qt's standard buttons in the program's language, not in some other language of the user's
    // list: without this translation they stay English, as the rest of Qt's texts do.
    const QLocale language(program->language());
    install(language, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return QLocale::languageToCode(language.language());
}

} // namespace tarnwick
