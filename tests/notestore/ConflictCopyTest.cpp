// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConflictCopy.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// Checks how the names of conflict copies are taken apart, made and searched for in a folder. A
// table pairs file names with the original they should give, or with null where the name must be
// refused. A name made by MadeHere is then passed back through OriginalName, so the two must agree
// on one form. The last test fills a temporary folder and checks which names Find returns and in
// which order.
struct Case {
    const char* name;
    const char* original;  // nullptr: not a conflict copy
};

TEST(ConflictCopyTest, NamesOfEachSynchroniserGiveTheOriginal) {
    const Case cases[] = {
        // Syncthing: the mark before the last extension, or at the end.
        {"note.sync-conflict-20261217-181500-ABCDEFG.info", "note.info"},
        {"note.sync-conflict-20261217-212456-N26E66G.ids", "note.ids"},
        {"notefile3.sync-conflict-20261217-181500-ABCDEFG.dat", "notefile3.dat"},
        {"notefile12.sync-conflict-20270101-000000-0000000.dat", "notefile12.dat"},
        {"plain.sync-conflict-20261217-212456-N26E66G", "plain"},
        // A copy of a copy names the first original.
        {"note.sync-conflict-20261217-181500-ABCDEFG.sync-conflict-20261218-090000-HIJKLMN.info",
         "note.info"},
        // Nextcloud, without and with the user's name.
        {"note (conflicted copy 2026-12-17 181500).info", "note.info"},
        {"notefile3 (conflicted copy 2026-12-17 181500).dat", "notefile3.dat"},
        {"note (conflicted copy alice 2026-12-17 181500).info", "note.info"},
        {"note (conflicted copy Ann Lee 2026-12-17 181500).info", "note.info"},
        // The ownCloud client.
        {"note_conflict-20261217-181500.info", "note.info"},
        // Not conflict copies: the files themselves, near misses, temporaries.
        {"note.info", nullptr},
        {"notefile3.dat", nullptr},
        {"note.sync-conflict-2026121-181500-ABCDEFG.info", nullptr},
        {"note.sync-conflict-20261217-181500-abcdefg.info", nullptr},
        {"note.sync-conflict-20261217-181500-ABCDEF.info", nullptr},
        {".syncthing.note.info.tmp", nullptr},
        {"~syncthing~note.info.tmp", nullptr},
        {"note (conflicted copy 2026-12-17).info", nullptr},
        {"note (copy 2026-12-17 181500).info", nullptr},
        {".sync-conflict-20261217-181500-ABCDEFG.info", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<QString> original =
            ConflictCopy::OriginalName(QString::fromUtf8(c.name));
        // A null original turns the case round: the name must give no value. The value is asserted
        // before it is dereferenced, so a failing case stops the test with its name.
        if (c.original) {
            ASSERT_TRUE(original.has_value()) << c.name;
            EXPECT_EQ(*original, QString::fromUtf8(c.original)) << c.name;
        } else {
            // The text after << is evaluated only when the check fails, that is when a value is
            // present, so the dereference never meets an empty optional.
            EXPECT_FALSE(original.has_value()) << c.name << " -> " << qPrintable(*original);
        }
    }
}

// A copy set aside here is read back as a synchroniser's.
TEST(ConflictCopyTest, ACopyMadeHereNamesItsOriginal) {
    for (const char* name : {"notefile3.dat", "notefile0.dat", "note.info"}) {
        // The made name is not compared in full, only for its mark and for what it reads back as.
        const QString made = ConflictCopy::MadeHere(QString::fromLatin1(name));
        EXPECT_TRUE(made.contains(QStringLiteral(".sync-conflict-"))) << qPrintable(made);
        EXPECT_EQ(ConflictCopy::OriginalName(made), QString::fromLatin1(name)) << qPrintable(made);
    }
}

TEST(ConflictCopyTest, FindListsCopiesOfTheNamedFilesOldestFirst) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The names are listed out of date order and mixed with the originals, with another file's
    // copy (other.info) and with a copy of notefile3.dat, so both sorting and filtering are needed
    // to pass.
    const QStringList files = {
        "note.info",
        "note.sync-conflict-20261218-090000-BBBBBBB.info",
        "note (conflicted copy 2026-12-17 235959).info",
        "note.sync-conflict-20261217-181500-AAAAAAA.info",
        "notefile3.sync-conflict-20261217-181500-AAAAAAA.dat",
        "other.sync-conflict-20261217-181500-AAAAAAA.info",
        "notefile3.dat",
    };
    // The files stay empty: the names alone must decide the result.
    for (const QString& name : files) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(name);
    }
    // A folder named like a copy is not one.
    ASSERT_TRUE(QDir(folder.path()).mkdir("notefile4.sync-conflict-20261217-181500-AAAAAAA.dat"));

    // The order follows the time in the name across both naming styles: 17 December 18:15:00, then
    // 23:59:59, then 18 December 09:00:00. Sorting by name would put "note (" first, because a
    // space comes before a dot.
    EXPECT_EQ(ConflictCopy::Find(folder.path(), {"note.info"}),
              QStringList({"note.sync-conflict-20261217-181500-AAAAAAA.info",
                           "note (conflicted copy 2026-12-17 235959).info",
                           "note.sync-conflict-20261218-090000-BBBBBBB.info"}));
    // Two originals are asked for but one name comes back, since the entry for notefile4.dat is a
    // folder.
    EXPECT_EQ(ConflictCopy::Find(folder.path(), {"notefile3.dat", "notefile4.dat"}),
              QStringList({"notefile3.sync-conflict-20261217-181500-AAAAAAA.dat"}));
    // A folder that does not exist gives an empty list.
    EXPECT_TRUE(ConflictCopy::Find(folder.path() + "/missing", {"note.info"}).isEmpty());
}

}  // namespace
