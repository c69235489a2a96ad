// SPDX-License-Identifier: GPL-3.0-or-later
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#ifndef PADWICK_TRANSLATIONS_FROM_BIN
#error "PADWICK_TRANSLATIONS_FROM_BIN must name the installed translations relative to bin/"
#endif

// Needs the application object to exist, since both folders are built from the executable's own
// folder.
QStringList Translations::Folders() {
    const QString bin = QCoreApplication::applicationDirPath();
    return {bin + QStringLiteral("/" PADWICK_TRANSLATIONS_FROM_BIN),
            bin + QStringLiteral("/../translations")};
}

bool Translations::Install(const QStringList& folders, const QLocale& locale) {
    // Owned by the application, which keeps them for as long as it runs.
    auto* qt = new QTranslator(QCoreApplication::instance());
    // A miss here is not reported: Qt's dialogs stay in English and the search for the program's
    // texts goes on.
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
    }
    for (const QString& folder : folders) {
        auto* own = new QTranslator(QCoreApplication::instance());
        // The first folder with a match ends the search; for de_DE, padwick_de.qm serves when
        // there is no padwick_de_DE.qm.
        if (own->load(locale, QStringLiteral("padwick"), QStringLiteral("_"), folder)) {
            return QCoreApplication::installTranslator(own);
        }
        delete own;
    }
    // Qt's own translator may be installed even so.
    return false;
}

bool Translations::InstallForApplication() {
    return Install(Folders());
}
