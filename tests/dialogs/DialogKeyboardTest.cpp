// SPDX-License-Identifier: GPL-3.0-or-later
// Every dialog from the keyboard alone: Tab goes through its controls in the
// order they are laid out and back to the first, Return is OK and Escape is
// Cancel, wherever the focus is. Each key goes where a real key press goes:
// to the window that has the keyboard focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <memory>

#include "AboutDialog.h"
#include "ConfigFolder.h"
#include "FolderBrowserDialog.h"
#include "PathField.h"
#include "ReminderDialog.h"
#include "ReorderDialog.h"
#include "SettingDialog.h"

namespace {

void Type(Qt::Key key) {
    QWindow* target = QGuiApplication::focusWindow();
    ASSERT_NE(target, nullptr) << "no window has the keyboard focus";
    QTest::keyClick(target, key);
}

QString NameOf(const QWidget* widget) {
    if (!widget) {
        return QStringLiteral("nothing");
    }
    return QString::fromLatin1(widget->metaObject()->className()) + u' ' +
           (widget->objectName().isEmpty() && qobject_cast<const QPushButton*>(widget)
                ? qobject_cast<const QPushButton*>(widget)->text()
                : widget->objectName());
}

// Waits until `dialog` has the keyboard focus; false when it never does.
bool WaitForKeyboard(QDialog& dialog) {
    return QTest::qWaitFor([&dialog] {
        return dialog.windowHandle() && QGuiApplication::focusWindow() == dialog.windowHandle();
    });
}

// Runs `dialog` and, once it has the keyboard, `act` on it; the result of
// the run.
int RunWithKeys(QDialog& dialog, const std::function<void(QDialog&)>& act) {
    QTimer::singleShot(0, &dialog, [&dialog, act] {
        if (!WaitForKeyboard(dialog)) {
            ADD_FAILURE() << "the dialog never got the keyboard focus";
        } else {
            act(dialog);
        }
        if (dialog.isVisible()) {
            ADD_FAILURE() << "the keys did not finish the dialog";
            dialog.done(99);
        }
    });
    return dialog.exec();
}

struct DialogCase {
    const char* name;
    std::function<std::unique_ptr<QDialog>()> make;
    // The controls Tab goes through, from the one that has the focus when
    // the dialog opens.
    std::function<QList<QWidget*>(QDialog&)> tabOrder;
};

template <class T>
T& As(QDialog& dialog) {
    return static_cast<T&>(dialog);
}

const DialogCase DIALOGS[] = {
    {"Setting", [] { return std::make_unique<SettingDialog>(); },
     [](QDialog& d) {
         auto& s = As<SettingDialog>(d);
         return QList<QWidget*>{s.OpacitySlider(), s.PageNumberCombo(), s.SavePathEdit(),
                                s.BrowseButton(),  s.ButtonCombo(),     s.OkButton(),
                                s.CancelButton()};
     }},
    {"Re-Order Note",
     [] {
         auto dialog = std::make_unique<ReorderDialog>();
         dialog->noteCount = 3;
         dialog->position = 1;
         return dialog;
     },
     [](QDialog& d) {
         auto& r = As<ReorderDialog>(d);
         return QList<QWidget*>{r.PositionCombo(), r.OkButton(), r.CancelButton()};
     }},
    {"Set Reminder, a reminder set",
     [] {
         auto dialog = std::make_unique<ReminderDialog>();
         dialog->disabled = 0;
         dialog->hourText = QStringLiteral("9");
         dialog->minuteText = QStringLiteral("30");
         return dialog;
     },
     [](QDialog& d) {
         auto& r = As<ReminderDialog>(d);
         return QList<QWidget*>{r.DateEdit(),   r.HourCombo(), r.MinuteCombo(),
                                r.DisableBox(), r.OkButton(),  r.CancelButton()};
     }},
    {"Set Reminder, none set", [] { return std::make_unique<ReminderDialog>(); },
     [](QDialog& d) {
         auto& r = As<ReminderDialog>(d);
         return QList<QWidget*>{r.DisableBox(), r.OkButton(), r.CancelButton()};
     }},
    {"Save Path", [] { return std::make_unique<FolderBrowserDialog>(); },
     [](QDialog& d) {
         auto& f = As<FolderBrowserDialog>(d);
         return QList<QWidget*>{f.Tree(), f.OkButton(), f.CancelButton()};
     }},
    {"About", [] { return std::make_unique<AboutDialog>(); },
     [](QDialog&) { return QList<QWidget*>{}; }},
};

class DialogKeyboardTest : public ::testing::TestWithParam<DialogCase> {
protected:
    ConfigFolder config;
};

}  // namespace

TEST_P(DialogKeyboardTest, TabGoesThroughTheControlsInTheirOrder) {
    const DialogCase& c = GetParam();
    auto dialog = c.make();
    RunWithKeys(*dialog, [&c](QDialog& d) {
        const QList<QWidget*> order = c.tabOrder(d);
        if (!order.isEmpty()) {
            EXPECT_EQ(NameOf(QApplication::focusWidget()), NameOf(order.first()))
                << "the focus when the dialog opens";
        }
        QStringList visited;
        QStringList expected;
        for (int i = 1; i <= order.size(); ++i) {
            // A date edit takes Tab from one of its fields to the next first.
            const QWidget* from = QApplication::focusWidget();
            for (int field = 0; field < 4 && QApplication::focusWidget() == from; ++field) {
                Type(Qt::Key_Tab);
            }
            visited << NameOf(QApplication::focusWidget());
            expected << NameOf(order[i % order.size()]);
        }
        EXPECT_EQ(visited.join(" > ").toStdString(), expected.join(" > ").toStdString());
        Type(Qt::Key_Escape);
    });
}

TEST_P(DialogKeyboardTest, ReturnIsOkAndEscapeIsCancelWhereverTheFocusIs) {
    const DialogCase& c = GetParam();
    // The About box has no buttons: OK and Cancel both just close it.
    const bool about = QString::fromLatin1(c.name) == "About";
    const int ok = about ? QDialog::Accepted : 1;
    const int cancel = about ? QDialog::Rejected : 2;
    const int stops = static_cast<int>(c.tabOrder(*c.make()).size());
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        // From every control in turn; the About box has none.
        for (int stop = 0; stop < std::max(stops, 1); ++stop) {
            SCOPED_TRACE(QStringLiteral("%1 after %2 tabs")
                             .arg(QKeySequence(key).toString())
                             .arg(stop)
                             .toStdString());
            auto dialog = c.make();
            int expected = key == Qt::Key_Escape ? cancel : ok;
            QString at;
            const int result = RunWithKeys(*dialog, [&](QDialog& d) {
                for (int i = 0; i < stop; ++i) {
                    Type(Qt::Key_Tab);
                }
                at = NameOf(QApplication::focusWidget());
                // Return presses a button that has the focus, as everywhere.
                const auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
                if (key == Qt::Key_Return && button && button->text() == "Cancel") {
                    expected = cancel;
                } else if (key == Qt::Key_Return && button && button->text() != "OK") {
                    // It opens a dialog of its own, which has its own test.
                    expected = cancel;
                    d.reject();
                    return;
                }
                Type(key);
            });
            EXPECT_EQ(result, expected) << "from " << at.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogKeyboardTest, ::testing::ValuesIn(DIALOGS),
                         [](const ::testing::TestParamInfo<DialogCase>& info) {
                             QString name = QString::fromLatin1(info.param.name);
                             name.remove(QRegularExpression(QStringLiteral("[^A-Za-z]")));
                             return name.toStdString();
                         });

TEST(DialogKeyboard, TheSettingDialogHasTheKeysAgainAfterTheFolderBrowser) {
    ConfigFolder config;
    SettingDialog dialog;
    bool browsed = false;
    const int result = RunWithKeys(dialog, [&browsed](QDialog& d) {
        auto& setting = As<SettingDialog>(d);
        setting.BrowseButton()->setFocus(Qt::TabFocusReason);
        // Escape into the folder browser once it has the keyboard; looked
        // for on a timer, as the key that opens it is still being handled.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&watch, &browsed] {
            auto* browser = qobject_cast<FolderBrowserDialog*>(QApplication::activeModalWidget());
            if (browser && QGuiApplication::focusWindow() == browser->windowHandle()) {
                watch.stop();
                browsed = true;
                Type(Qt::Key_Escape);
            }
        });
        watch.start(10);
        Type(Qt::Key_Space);
        watch.stop();
        ASSERT_TRUE(browsed) << "Space did not open the folder browser";
        ASSERT_TRUE(WaitForKeyboard(d)) << "the keys went nowhere after the folder browser";
        EXPECT_EQ(QApplication::focusWidget(), setting.BrowseButton());
        Type(Qt::Key_Escape);
    });
    EXPECT_EQ(result, SettingDialog::IDCANCEL);
}
