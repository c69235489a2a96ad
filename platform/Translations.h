// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>
#include <QStringList>

// The programs' texts in the user's language: the first of `folders` that
// holds padwick_<language>.qm for a language of the locale gives the
// program's texts, and Qt's own translation gives those of its standard
// dialogs. English, the language of the sources, needs neither.
class Translations {
public:
    // Where an installed program keeps them (<prefix>/share/padwick/translations
    // beside <prefix>/bin), then the build folder's translations/ beside bin/.
    static QStringList Folders();
    // Installs the translators into the application; false when no
    // translation of the program for `locale` was found.
    static bool Install(const QStringList& folders, const QLocale& locale = QLocale::system());
    // Install(Folders()), as the programs do after making the application.
    static bool InstallForApplication();
};
