// SPDX-License-Identifier: GPL-3.0-or-later
// Runs under LANG=de_DE.UTF-8 (see CMakeLists.txt): the translation is
// chosen by the user's locale, as the programs choose it at start.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolBar>
#include <memory>

#include "ConfigFolder.h"
#include "NoteWindow.h"
#include "ReorderDialog.h"
#include "SettingDialog.h"
#include "SettingsStore.h"
#include "Translations.h"

namespace {

// The programs' folders, then the build folder's, where this test program
// (not in bin/) finds the translation.
bool InstallGerman() {
    // A static local is set on the first call only, so Install runs once per process and each test
    // can call this, in any order or alone, and get the stored result.
    static const bool installed = Translations::Install(
        Translations::Folders() << QStringLiteral(PADWICK_TRANSLATIONS_BUILD_FOLDER));
    return installed;
}

}  // namespace

TEST(German, TheUsersLocaleIsGerman) {
    EXPECT_EQ(QLocale::system().name(), QStringLiteral("de_DE"));
    EXPECT_TRUE(InstallGerman());
}

TEST(German, TheNoteWindowsMenuAndButtonsAreGerman) {
    ASSERT_TRUE(InstallGerman());
    ConfigFolder config;
    QTemporaryDir notes;
    // Written before OnInitDialog, so that the window works on the temporary folder.
    SettingsStore().WriteSavePath(notes.path() + QStringLiteral("/notes"));
    auto window = std::make_unique<NoteWindow>();
    window->SetWindowArea(QRect(0, 0, 160, 150));
    ASSERT_TRUE(window->OnInitDialog());
    QMenu* menu = window->CommandBar()->findChild<QMenu*>(QStringLiteral("menu129"));
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction* action : menu->actions()) {
        // Separators have no text of their own to translate; with them left out, the list holds
        // the commands alone.
        if (!action->isSeparator()) {
            items << action->text();
        }
    }
    // Joining the texts into one string checks wording, number and order in one comparison, and a
    // failure prints both menus in full as UTF-8.
    EXPECT_EQ(
        items.join(QLatin1Char('|')).toStdString(),
        (QStringList{"Über", "Neue Notiz", "Notiz leeren", "Notiz löschen", "Notiz verschieben",
                     "Gespeicherte Fassung wiederherstellen", "Erinnerung...", "Werkzeuge...",
                     "Einstellungen...", "Beenden", "Rückgängig", "Wiederherstellen",
                     "Notiz exportieren...", "Alle exportieren..."}
             .join(QLatin1Char('|'))
             .toStdString()));
    EXPECT_EQ(window->CommandAction(NoteWindow::ID_NEW_NOTE_BUTTON)->toolTip(),
              QStringLiteral("Neue Notiz"));
    // The product's name is not translated.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Scriva 2005 Pro"));
    // Called while the window, its settings and its notes folder still exist: the locals go in
    // reverse order, the window first and the settings last.
    window->OnDestroy();
}

TEST(German, TheDialogsAreGerman) {
    ASSERT_TRUE(InstallGerman());
    // Declared before the dialogs, so the settings folder is in place when they are built and
    // outlives them.
    ConfigFolder config;
    SettingDialog setting;
    EXPECT_EQ(setting.windowTitle(), QStringLiteral("Einstellungen"));
    ReorderDialog reorder;
    EXPECT_EQ(reorder.windowTitle(), QStringLiteral("Notiz umsortieren"));
}
