// SPDX-License-Identifier: GPL-3.0-or-later
#include <clocale>
#include <string>

#include "NoteBookFixture.h"
#include "PageFile.h"

namespace {

// The program runs in the user's locale (QCoreApplication sets it from the
// environment); the files are the same in every locale. These tests switch
// the C library to one that writes numbers with a decimal comma.
class CommaLocaleTest : public NoteBookFixture {
protected:
    // The current name is read with a null argument before anything is switched, and it is copied
    // into a string because later setlocale calls may overwrite the library's buffer.
    void SetUp() override {
        NoteBookFixture::SetUp();
        saved = std::setlocale(LC_ALL, nullptr);
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
            if (std::setlocale(LC_ALL, name) != nullptr) {
                break;
            }
        }
        // The separator itself is tested, not the result of the loop, since the loop can end with
        // no name accepted. The old locale is put back before the skip.
        if (std::string(std::localeconv()->decimal_point) != ",") {
            std::setlocale(LC_ALL, saved.c_str());
            GTEST_SKIP() << "No locale with a decimal comma is installed (the set-up script "
                            "generates de_DE.UTF-8).";
        }
    }
    // The C locale belongs to the whole process, so leaving it switched would change how later
    // tests in the same program format numbers.
    void TearDown() override { std::setlocale(LC_ALL, saved.c_str()); }

    std::string saved;
};

TEST_F(CommaLocaleTest, IndexBytesAreWrittenAndReadUnchanged) {
    const QByteArray stored = QByteArray("\x03\0\0\0\n", 5) +
                              "3 2006-01-01 08:00:00 2006-01-02 08:30:00\n"
                              "1 2006-12-31 23:59:00 0000-00-00 00:00:00\n"
                              "0 0000-00-00 00:00:00 0000-00-00 00:00:00\n";
    Put(QStringLiteral("/note.info"), stored);
    book = Open();
    ASSERT_EQ(book->Count(), 3);
    EXPECT_EQ(book->RecordAt(0)->SnoozeTimeKey(), 200601020830LL);
    EXPECT_EQ(book->RecordAt(1)->AlarmTimeKey(), 200612312359LL);
    // Emptying the file first means the bytes compared below must come from the new write and
    // cannot be left over from the Put above.
    Put(QStringLiteral("/note.info"), QByteArray());
    ASSERT_TRUE(book->MergeAndWriteIndex());
    EXPECT_EQ(Bytes(QStringLiteral("/note.info")), stored);

    book->GoTo(2);
    book->SetCurrentReminder(Reminder(ALARM, 45));
    // The offset 5 + 2 * 42 = 89 passes the four count bytes, their newline and two lines, so the
    // third note's line is compared alone.
    EXPECT_EQ(Bytes(QStringLiteral("/note.info")).mid(5 + 2 * 42),
              QByteArray("1 2006-01-02 08:45:00 0000-00-00 00:00:00\n"));
}

TEST_F(CommaLocaleTest, PageFileVersionIsReadWithItsPoint) {
    EXPECT_DOUBLE_EQ(PageFile::VersionOf("b1.50\0"), 1.5);
    EXPECT_DOUBLE_EQ(PageFile::VersionOf("b1.009"), 1.009);

    MakeNotes(2);
    // Six bytes are compared because the version text is followed by a zero byte in the page file.
    const QByteArray first = Bytes(PageName(0));
    EXPECT_EQ(first.left(6), QByteArray("b1.00\0", 6));
    book->GoTo(0);
    EXPECT_EQ(Shown(*book), NoteColour(0));
    EXPECT_TRUE(messages.messages.isEmpty()) << qPrintable(messages.messages.join('\n'));
}

}  // namespace
