// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "ConfigFolder.h"
#include "FolderBrowserDialog.h"
#include "FolderBrowserDriver.h"
#include "ModalDialogs.h"
#include "PathField.h"
#include "RecordingMessagePresenter.h"
#include "Registry.h"
#include "RegistryHive.h"
#include "RegistryHiveFile.h"
#include "SettingDialog.h"
#include "SettingsStore.h"
#include "WidgetMessagePresenter.h"

namespace {

// Works the settings dialog with key presses and clicks, then reads the registry hives and the
// disk to see what it stored. Run arms a callback, executes the dialog and checks that the
// callback was reached; Browse nests the same scheme for the folder browser that the dialog opens.
// Where a test repeats cases that store values, each case has its own ConfigFolder, so that
// "missing" really means that this case wrote nothing. Message boxes are either recorded by the
// fixture or, under RealMessageBoxes, shown and answered.
const QString KEY = QStringLiteral("Software\\tolmar\\pennib");
const QString BUTTON_KEYS = QStringLiteral("SOFTWARE\\Microsoft\\Shell\\Keys\\40C");

// "<type>:<hex data>" of a stored value, or "missing".
QString Stored(Registry::Root root, const QString& path, const QString& name) {
    const RegistryHive hive = RegistryHiveFile(root).Read();
    const RegistryHive::Value* value = hive.FindValue(path, name);
    return value == nullptr
               ? QStringLiteral("missing")
               : QString::number(value->type) + u':' + QString::fromLatin1(value->data.toHex());
}
QString Setting(const char* name) {
    return Stored(Registry::HKEY_CURRENT_USER, KEY, QString::fromLatin1(name));
}
// The button number is the last digit of the key: button 1 is looked up under a path ending in
// 40C1. These keys lie in the machine's hive, not in the user's as the settings do.
QString ButtonKey(int button) {
    return Stored(Registry::HKEY_LOCAL_MACHINE, BUTTON_KEYS + QString::number(button), QString());
}
// Builds the text that Stored gives for a string value. The size is one unit more than the text
// has, so the terminating zero of utf16() is included: on a little-endian machine "A" becomes the
// bytes 41 00 00 00 after the type.
QString Utf16WithNul(const QString& text) {
    QByteArray data(reinterpret_cast<const char*>(text.utf16()), (text.size() + 1) * 2);
    return QString::number(Registry::REG_SZ) + u':' + QString::fromLatin1(data.toHex());
}

// Real message boxes while it lives, answered from the test.
class RealMessageBoxes {
public:
    RealMessageBoxes() : previous(MessagePresenter::Install(&presenter)) {}
    ~RealMessageBoxes() { MessagePresenter::Install(previous); }

private:
    // Declared before previous, so it is constructed before the initializer of previous installs
    // it. The destructor's body puts the old presenter back while this one still exists.
    WidgetMessagePresenter presenter;
    MessagePresenter* previous;
};

class SettingDialogTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works with paths below a
    // folder that does not exist.
    void SetUp() override { ASSERT_TRUE(top.isValid()); }

    // Symbolic links are resolved, so that the paths a test builds and the ones it compares them
    // with have one spelling even if the temporary folder is reached through a link.
    QString Top() const { return QFileInfo(top.path()).canonicalFilePath(); }

    // Runs a fresh dialog; `act` gets it once it is on screen and must end it.
    int Run(const std::function<void(SettingDialog&)>& act) {
        SettingDialog dialog;
        // Has to be armed before exec(), which does not return until the dialog is closed. The
        // check of reached afterwards matters as much as the callback's own: if the callback never
        // ran, none of its expectations would have failed either.
        auto reached = WhenShown<SettingDialog>(act);
        const int result = dialog.exec();
        EXPECT_TRUE(*reached) << "the dialog was not the active modal window";
        return result;
    }

    // "..." and, in the folder browser, `choose`.
    static void Browse(
        SettingDialog& d,
        const std::function<void(FolderBrowserDialog&, FolderBrowserDriver&)>& choose) {
        // Armed before the click, because the click opens the browser and the check after it
        // expects the browser to have come and gone by then. The callback may therefore refer to
        // choose, which lives as long as this call.
        auto reached = WhenShown<FolderBrowserDialog>([&](FolderBrowserDialog& browser) {
            FolderBrowserDriver driver(browser);
            choose(browser, driver);
        });
        Click(d.BrowseButton());
        EXPECT_TRUE(*reached) << "no folder browser";
    }
    // "..." choosing `folder`, then OK.
    static void BrowseTo(SettingDialog& d, const QString& folder) {
        Browse(d, [&](FolderBrowserDialog& browser, FolderBrowserDriver& driver) {
            // The root has no parent to be revealed from, so the driver hands it out directly;
            // other folders are looked up by their path.
            QTreeWidgetItem* item = folder == "/" ? driver.Root() : driver.Reveal(folder);
            ASSERT_NE(item, nullptr);
            driver.Select(item);
            Click(browser.OkButton());
        });
    }
    static void Keys(QWidget* widget, std::initializer_list<Qt::Key> keys) {
        for (Qt::Key key : keys) {
            QTest::keyClick(widget, key);
        }
    }

    // Members are built in this order and destroyed in reverse, so the configuration folder is
    // there before the other two and outlives them.
    ConfigFolder config;
    QTemporaryDir top;
    RecordingMessagePresenter presenter;
};

}  // namespace

TEST_F(SettingDialogTest, OpensOnTheStoredValuesOrTheirDefaults) {
    struct Case {
        const char* name;
        std::function<void()> store;
        int slider;
        const char* corner;
        // A function and not a string, so that the default path is asked for while the case's own
        // ConfigFolder is in place.
        std::function<QString()> folder;
    };
    const auto defaultFolder = [] { return SettingsStore().DefaultSavePath(); };
    const Case cases[] = {
        {"nothing stored", [] {}, 80, "Top-Left", defaultFolder},
        {"out of range",
         [] {
             // 150 lies above the slider's maximum of 100 and 0 names no corner. Both must fall
             // back to the defaults, 80 and Top-Left, just as if nothing were stored.
             SettingsStore().WriteOpacity(150);
             SettingsStore().WritePageNumberPos(0);
         },
         80, "Top-Left", defaultFolder},
        {"stored",
         [] {
             // Opacity 0 is a valid value at the edge of the range and must not be taken for a
             // missing one. Corner 4 is the Bottom-Right entry.
             SettingsStore().WriteOpacity(0);
             SettingsStore().WritePageNumberPos(4);
             SettingsStore().WriteSavePath("/somewhere/notes");
         },
         0, "Bottom-Right", [] { return QStringLiteral("/somewhere/notes"); }},
    };
    for (const Case& c : cases) {
        ConfigFolder fresh;
        c.store();
        const int result = Run([&](SettingDialog& d) {
            EXPECT_EQ(d.windowTitle(), "Setting");
            EXPECT_EQ(d.OpacitySlider()->minimum(), 0);
            EXPECT_EQ(d.OpacitySlider()->maximum(), 100);
            EXPECT_EQ(d.OpacitySlider()->tickInterval(), 20);
            EXPECT_EQ(d.OpacitySlider()->tickPosition(), QSlider::TicksAbove);
            EXPECT_EQ(d.OpacitySlider()->value(), c.slider) << c.name;
            EXPECT_EQ(d.OpacityEdit()->text(), QString::asprintf(": %d", c.slider)) << c.name;
            EXPECT_EQ(d.PageNumberCombo()->currentText(), c.corner) << c.name;
            EXPECT_EQ(d.SavePathEdit()->text(), c.folder()) << c.name;
            EXPECT_TRUE(d.SavePathEdit()->isReadOnly());
            EXPECT_EQ(d.ButtonCombo()->currentIndex(), -1) << "no button chosen";
            EXPECT_EQ(d.ButtonCombo()->count(), 4);
            EXPECT_EQ(d.ButtonCombo()->itemText(3), "Button 4");
            EXPECT_EQ(d.PageNumberCombo()->itemText(2), "Bottom-Left");
            Click(d.CancelButton());
        });
        EXPECT_EQ(result, SettingDialog::IDCANCEL) << c.name;
    }
}

// The data folder is shown whole where the dialog has room for it (the
// dialog widens for it), and otherwise with its middle left out, so that
// both where it lies and its name stay in sight; the whole path is the tool
// tip. On a phone the field has about half of a 240-pixel screen.
TEST_F(SettingDialogTest, TheDataFolderIsShownWholeOrWithItsMiddleLeftOut) {
    const QString typical = QStringLiteral("/home/someone/Documents/Scriva Doc");
    const QString deep = QStringLiteral(
        "/media/someone/USB STICK/Backups/2026/December/Week 51/"
        "From the old laptop/Scriva Doc");
    struct Case {
        const char* name;
        QString folder;
        int fieldWidth;  // 0: as the dialog lays itself out
        bool whole;
    };
    const Case cases[] = {
        {"desktop, a typical folder", typical, 0, true},
        {"desktop, a deep folder", deep, 0, false},
        {"phone, a typical folder", typical, 120, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigFolder fresh;
        SettingsStore().WriteSavePath(c.folder);
        Run([&c](SettingDialog& d) {
            PathField* field = d.SavePathEdit();
            // Set while the dialog is on screen, so the field has to shorten its text again for
            // the new width.
            if (c.fieldWidth > 0) {
                field->setFixedWidth(c.fieldWidth);
            }
            EXPECT_EQ(field->text(), c.folder);
            EXPECT_EQ(field->toolTip(), c.folder);
            const QString shown = field->ShownText();
            if (c.whole) {
                EXPECT_EQ(shown, c.folder);
            } else {
                EXPECT_NE(shown, c.folder);
                // U+2026 is the ellipsis, a single character. The three characters expected at the
                // start are "/ho" for the typical folder and "/me" for the deep one.
                EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
                // Both ends of the path, not only its tail.
                EXPECT_TRUE(shown.startsWith(c.folder.left(3))) << shown.toStdString();
                EXPECT_TRUE(shown.endsWith(QStringLiteral("Doc"))) << shown.toStdString();
                // Measured in the field's own font: shortened text that still ran past the field
                // would be cut off at its end.
                EXPECT_LE(field->fontMetrics().horizontalAdvance(shown), field->width());
            }
            // Ends the modal run; exec() in Run would not return otherwise.
            d.reject();
        });
    }
}

TEST_F(SettingDialogTest, OpacityTextFollowsTheSlider) {
    Run([&](SettingDialog& d) {
        // The steps build on each other: Home goes to 0, PageUp adds 10, Right adds 1 and End
        // jumps to 100. The text is checked in the widget and in the dialog's member, which must
        // agree.
        const struct {
            Qt::Key key;
            const char* text;
        } steps[] = {{Qt::Key_Home, ": 0"},
                     {Qt::Key_PageUp, ": 10"},
                     {Qt::Key_Right, ": 11"},
                     {Qt::Key_End, ": 100"}};
        for (const auto& step : steps) {
            QTest::keyClick(d.OpacitySlider(), step.key);
            EXPECT_EQ(d.OpacityEdit()->text(), step.text);
            EXPECT_EQ(d.opacityText, step.text);
        }
        Click(d.CancelButton());
    });
}

TEST_F(SettingDialogTest, OkWritesTheValuesAndMakesTheFolderWithoutAQuestion) {
    // The stored folder is not checked again when it is kept: it may well
    // be out of reach (a path below a plain file) and only the tint changes.
    QFile plain(Top() + "/afile");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    struct Case {
        const char* name;
        QString stored;
        QString browseTo;  // empty: "..." is not used
        QString written;
    };
    const Case cases[] = {
        {"new folder", QString(), Top(), Top() + "/Scriva Doc"},
        {"unreachable folder kept", Top() + "/afile/sub", QString(), Top() + "/afile/sub"},
    };
    for (const Case& c : cases) {
        ConfigFolder fresh;
        if (!c.stored.isEmpty()) {
            SettingsStore().WriteSavePath(c.stored);
        }
        const int result = Run([&](SettingDialog& d) {
            // Home sets 0, three PageUps make 30 and two Rights 32. As nothing is stored for the
            // corner, the box starts on Top-Left and two presses reach Bottom-Left.
            Keys(d.OpacitySlider(), {Qt::Key_Home, Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageUp,
                                     Qt::Key_Right, Qt::Key_Right});
            Keys(d.PageNumberCombo(), {Qt::Key_Down, Qt::Key_Down});
            EXPECT_EQ(d.PageNumberCombo()->currentText(), "Bottom-Left");
            if (!c.browseTo.isEmpty()) {
                BrowseTo(d, c.browseTo);
            }
            EXPECT_EQ(d.SavePathEdit()->text(), c.written);
            Click(d.OkButton());
        });
        EXPECT_EQ(result, SettingDialog::IDOK) << c.name;
        EXPECT_EQ(SettingsStore().ReadOpacity(), 32) << c.name;
        // 32 is 0x20, stored in four bytes with the lowest first, hence 20000000; the 3 is the
        // type of the value.
        EXPECT_EQ(Setting("opacity"), "3:20000000") << c.name;
        EXPECT_EQ(SettingsStore().ReadPageNumberPos(), SettingsStore::PAGENO_BOTTOM_LEFT);
        EXPECT_EQ(Setting("savepath"), Utf16WithNul(c.written)) << c.name;
        EXPECT_TRUE(presenter.messages.isEmpty()) << presenter.messages.join('\n').toStdString();
        // No button was chosen in the dialog, so OK must neither ask nor touch a button's key.
        for (int button = 1; button <= 4; ++button) {
            EXPECT_EQ(ButtonKey(button), "missing") << c.name;
        }
    }
    // Made in the first case only: the second keeps a path below a plain file, where no folder can
    // be made, and still closes with IDOK and without a message.
    EXPECT_TRUE(QFileInfo(Top() + "/Scriva Doc").isDir());
}

TEST_F(SettingDialogTest, AChosenButtonIsAssignedOnlyWhenTheAnswerIsYes) {
    RealMessageBoxes boxes;
    struct Case {
        // The box starts with nothing chosen, index -1, so one press selects "Button 1" and three
        // select "Button 3".
        int downs;
        QMessageBox::StandardButton answer;
        int button;
    };
    for (const Case& c : {Case{1, QMessageBox::Yes, 1}, Case{3, QMessageBox::No, 3}}) {
        ConfigFolder fresh;
        SettingsStore().WriteSavePath(Top() + "/notes");
        const QString entry = QStringLiteral("Button %1").arg(c.button);
        std::shared_ptr<BoxSeen> seen;
        const int result = Run([&](SettingDialog& d) {
            for (int i = 0; i < c.downs; ++i) {
                QTest::keyClick(d.ButtonCombo(), Qt::Key_Down);
            }
            QTest::keyClick(d.OpacitySlider(), Qt::Key_End);
            EXPECT_EQ(d.ButtonCombo()->currentText(), entry);
            // Armed before OK is clicked, since the question comes up during that click. The
            // callback runs while the box is open and proves the order: the question comes first
            // and the values are written after it.
            seen = AnswerBox(c.answer, [&] {
                EXPECT_EQ(Setting("opacity"), "missing") << "asked before anything is written";
                EXPECT_EQ(ButtonKey(c.button), "missing");
            });
            Click(d.OkButton());
        });
        // seen stays null if the dialog's callback never got that far, so it is tested before its
        // members are used.
        ASSERT_TRUE(seen && seen->shown) << entry.toStdString();
        EXPECT_EQ(seen->text, "Are you sure to assign the Scriva to " + entry + "?");
        EXPECT_EQ(seen->caption, "Assign Scriva to " + entry);
        EXPECT_EQ(result, SettingDialog::IDOK) << "the dialog closes whatever the answer";
        for (int button = 1; button <= 4; ++button) {
            const bool assigned = c.answer == QMessageBox::Yes && button == c.button;
            EXPECT_EQ(ButtonKey(button),
                      assigned ? Utf16WithNul('"' + QCoreApplication::applicationFilePath() + '"')
                               : QStringLiteral("missing"))
                << entry.toStdString() << " key 40C" << button;
        }
        EXPECT_EQ(SettingsStore().ReadOpacity(), 100) << "the other values are written";
        EXPECT_NE(Setting("pgnopos"), "missing");
        // The test stored this path but made no folder for it. In the first case its presence
        // shows that OK also makes a folder that was kept and not newly chosen.
        EXPECT_TRUE(QFileInfo(Top() + "/notes").isDir());
    }
}

TEST_F(SettingDialogTest, CancelAfterChangingEverythingWritesNothingAndMakesNoFolder) {
    // Key_unknown stands for a click on Cancel; the second round leaves through Escape, which must
    // have the same effect.
    for (Qt::Key key : {Qt::Key_unknown, Qt::Key_Escape}) {
        ConfigFolder fresh;
        const int result = Run([&](SettingDialog& d) {
            QTest::keyClick(d.OpacitySlider(), Qt::Key_Home);
            QTest::keyClick(d.PageNumberCombo(), Qt::Key_Down);
            QTest::keyClick(d.ButtonCombo(), Qt::Key_Down);
            BrowseTo(d, Top());
            EXPECT_EQ(d.SavePathEdit()->text(), Top() + "/Scriva Doc");
            if (key == Qt::Key_unknown) {
                Click(d.CancelButton());
            } else {
                QTest::keyClick(&d, key);
            }
        });
        EXPECT_EQ(result, SettingDialog::IDCANCEL);
        for (const char* name : {"opacity", "pgnopos", "savepath"}) {
            EXPECT_EQ(Setting(name), "missing") << name;
        }
        EXPECT_EQ(ButtonKey(1), "missing");
        // The field already showed this path, so choosing a folder only changes the dialog; making
        // it on disk is left to OK.
        EXPECT_FALSE(QFileInfo::exists(Top() + "/Scriva Doc"));
        EXPECT_TRUE(presenter.messages.isEmpty());
    }
}

TEST_F(SettingDialogTest, TheFolderBrowserSetsTheDataFolderOnlyWhenAFolderWasChosen) {
    ASSERT_TRUE(QDir(Top()).mkpath("Storage Card"));
    // Taken once for all cases: each of them cancels the dialog, so nothing is stored and every
    // run opens on this same default.
    const QString start = SettingsStore().DefaultSavePath();
    struct Case {
        const char* name;
        std::function<void(FolderBrowserDialog&, FolderBrowserDriver&)> choose;
        QString shown;
    };
    const Case cases[] = {
        {"cancelled",
         [&](FolderBrowserDialog& b, FolderBrowserDriver& driver) {
             // A folder is selected before Cancel, so the case shows that a selection alone does
             // not count.
             driver.Select(driver.Reveal(Top()));
             Click(b.CancelButton());
         },
         start},
        // The bare folder name would be a folder relative to wherever the
        // program was started: the data folder stays.
        {"nothing selected",
         [](FolderBrowserDialog& b, FolderBrowserDriver&) { Click(b.OkButton()); }, start},
        {"root",
         [](FolderBrowserDialog& b, FolderBrowserDriver& driver) {
             // The name is appended with one slash only, although the chosen path already ends in
             // one.
             driver.Select(driver.Root());
             Click(b.OkButton());
         },
         "/Scriva Doc"},
        {"a folder",
         [&](FolderBrowserDialog& b, FolderBrowserDriver& driver) {
             driver.Select(driver.Reveal(Top() + "/Storage Card"));
             Click(b.OkButton());
         },
         Top() + "/Storage Card/Scriva Doc"},
    };
    for (const Case& c : cases) {
        Run([&](SettingDialog& d) {
            Browse(d, c.choose);
            EXPECT_EQ(d.SavePathEdit()->text(), c.shown) << c.name;
            EXPECT_EQ(d.savePath, c.shown) << c.name;
            Click(d.CancelButton());
        });
    }
    EXPECT_EQ(Setting("savepath"), "missing");
}

TEST_F(SettingDialogTest, ANewDataFolderThatCannotBeMadeIsReportedAndNothingIsWritten) {
    // Root may write anywhere, but not make a folder where a file stands.
    ASSERT_TRUE(QDir(Top()).mkdir("blocked"));
    // The dialog appends this name to the chosen folder, so the path it has to make is already
    // taken by a file.
    QFile blocker(Top() + "/blocked/Scriva Doc");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RealMessageBoxes boxes;
    std::shared_ptr<BoxSeen> seen;
    const int result = Run([&](SettingDialog& d) {
        QTest::keyClick(d.OpacitySlider(), Qt::Key_Home);
        QTest::keyClick(d.ButtonCombo(), Qt::Key_Down);
        BrowseTo(d, Top() + "/blocked");
        seen = AnswerBox(QMessageBox::Ok);
        Click(d.OkButton());
        // The message was answered, yet the dialog is still open for another choice. That is why
        // the callback has to cancel it to end the run.
        EXPECT_TRUE(d.isVisible()) << "OK does not pretend that it worked";
        EXPECT_EQ(d.SavePathEdit()->text(), Top() + "/blocked/Scriva Doc");
        Click(d.CancelButton());
    });
    EXPECT_EQ(result, SettingDialog::IDCANCEL);
    ASSERT_TRUE(seen && seen->shown);
    EXPECT_EQ(seen->text,
              "Cannot create the folder \"" + Top() + "/blocked/Scriva Doc\": File exists");
    EXPECT_EQ(seen->caption, "Setting");
    // The slider was moved and a button chosen before OK. That none of it was stored shows that a
    // new folder is made before the first value is written.
    for (const char* name : {"opacity", "pgnopos", "savepath"}) {
        EXPECT_EQ(Setting(name), "missing") << name;
    }
    EXPECT_EQ(ButtonKey(1), "missing") << "no question before the folder is there";
    EXPECT_TRUE(QFileInfo(Top() + "/blocked/Scriva Doc").isFile());
}
