// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

#include "ModalDialogs.h"
#include "ReorderDialog.h"

namespace {

// Drives a modal ReorderDialog as a user would and checks what it lists, what exec() returns and
// what stays in its members. The tests set noteCount and position, arm a WhenShown callback and
// then call exec(), which blocks until the callback has pressed its keys and closed the dialog.
// Joined with commas, the entries of the box can be compared with a single string.
QStringList Entries(const QComboBox* box) {
    QStringList entries;
    for (int i = 0; i < box->count(); ++i) {
        entries << box->itemText(i);
    }
    return entries;
}

}  // namespace

TEST(ReorderDialog, ListsOneEntryPerNoteAndReturnsTheChosenIndex) {
    struct Case {
        const char* name;
        int noteCount;
        int position;
        int downs;  // presses of the down key in the list
        bool ok;
        const char* entries;
        const char* selected;
        int result;
        int chosen;
    };
    // position counts from 0 and the entries from 1: position 2 of five notes shows "3", and two
    // presses of Down end on "5", index 4. Four presses also stop at 4, as the list does not wrap.
    const Case cases[] = {
        {"five notes, the third on screen, 5 chosen", 5, 2, 2, true, "1,2,3,4,5", "3",
         ReorderDialog::IDOK, 4},
        {"the last one stays the last", 5, 2, 4, true, "1,2,3,4,5", "3", ReorderDialog::IDOK, 4},
        {"one note", 1, 0, 1, true, "1", "1", ReorderDialog::IDOK, 0},
        {"cancelled", 5, 2, 2, false, "1,2,3,4,5", "3", ReorderDialog::IDCANCEL, 2},
    };
    for (const Case& c : cases) {
        ReorderDialog dialog;
        dialog.noteCount = c.noteCount;
        dialog.position = c.position;
        auto reached = WhenShown<ReorderDialog>([&](ReorderDialog& d) {
            EXPECT_EQ(d.windowTitle(), "Re-Order Note");
            EXPECT_EQ(Entries(d.PositionCombo()).join(','), c.entries) << c.name;
            EXPECT_EQ(d.PositionCombo()->currentText(), c.selected) << c.name;
            for (int i = 0; i < c.downs; ++i) {
                QTest::keyClick(d.PositionCombo(), Qt::Key_Down);
            }
            Click(c.ok ? d.OkButton() : d.CancelButton());
        });
        EXPECT_EQ(dialog.exec(), c.result) << c.name;
        EXPECT_TRUE(*reached);
        EXPECT_EQ(dialog.position, c.chosen) << c.name;
    }
}

TEST(ReorderDialog, EnterIsOkAndRunsAgainFromTheMembers) {
    ReorderDialog dialog;
    dialog.noteCount = 3;
    dialog.position = 0;
    WhenShown<ReorderDialog>([](ReorderDialog& d) {
        QTest::keyClick(d.PositionCombo(), Qt::Key_Down);
        QTest::keyClick(&d, Qt::Key_Return);
    });
    EXPECT_EQ(dialog.exec(), ReorderDialog::IDOK);
    EXPECT_EQ(dialog.position, 1);

    // The same object runs again: position is still 1 from the first run, so the shorter list
    // opens on "2".
    dialog.noteCount = 2;
    WhenShown<ReorderDialog>([](ReorderDialog& d) {
        EXPECT_EQ(Entries(d.PositionCombo()).join(','), "1,2");
        EXPECT_EQ(d.PositionCombo()->currentText(), "2");
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_EQ(dialog.exec(), ReorderDialog::IDCANCEL);
}
