// SPDX-License-Identifier: GPL-3.0-or-later
#include "Translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace {

// Where the build embeds korvane_<language>.qm.
const QString kOwnFolder = QStringLiteral(":/translations");
const QString kOwnName = QStringLiteral("korvane");
// The translators this module installed, found again by name to be replaced.
const QString kInstalledName = QStringLiteral("KorvaneTranslation");

void removeInstalled() {
    const auto installed = QCoreApplication::instance()->findChildren<QTranslator*>(
        kInstalledName, Qt::FindDirectChildrenOnly);
    for (QTranslator* translator : installed) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

bool install(const QLocale& locale, const QString& name, const QString& folder) {
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    translator->setObjectName(kInstalledName);
    if (!translator->load(locale, name, QStringLiteral("_"), folder)) return false;
    QCoreApplication::installTranslator(translator.release());
    return true;
}

}  // namespace

QStringList availableLanguages() {
    QStringList languages{QStringLiteral("en")};
    const QString prefix = kOwnName + u'_';
    for (const QString& file :
         QDir(kOwnFolder).entryList({prefix + QStringLiteral("*.qm")}, QDir::Files))
        if (const QString language = file.mid(prefix.size()).chopped(3); language != u"en")
            languages << language;
    return languages;
}

QString installTranslations(const QString& language) {
    removeInstalled();
    const bool asked = !language.isEmpty();
    const QLocale locale = asked ? QLocale(language) : QLocale();
    // QLocale makes C of a name it does not know.
    const bool english = locale.language() == QLocale::English || language == u"C";
    const bool found =
        !english && locale.language() != QLocale::C && install(locale, kOwnName, kOwnFolder);
    if (!found) {
        // English, the sources' own, with its file for the counts' singular ("1 row").
        install(QLocale(QLocale::English), kOwnName, kOwnFolder);
        // Told only of a language asked for, not of a system locale the program has no
        // translation for.
        if (english || !asked) return {};
        return QStringLiteral(
                   "no translation for \"%1\": the window stays in English (languages: %2)")
            .arg(language, availableLanguages().join(QStringLiteral(", ")));
    }
    if (!install(locale, QStringLiteral("qtbase"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return QStringLiteral(
            "Qt's own texts, such as the buttons of its dialogs, stay in English: install "
            "qt6-translations-l10n");
    return {};
}
