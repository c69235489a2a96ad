// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <vector>

// How to bring page files from where they are to where an interrupted
// renumbering wanted them, knowing each file only by its content (see
// PageFingerprint). Content, unlike a file's place on the disk, survives a
// copy of the folder, a restore from a backup and a synchroniser.
//
// Files of equal content are interchangeable: either may take either place.
class PageShuffle {
public:
    // One page file of the renumbering: its content, its name before, and
    // the name it gets (empty: the file is removed).
    struct Wanted {
        QByteArray content;
        QString from;
        QString to;
    };
    // Rename `from` to `to`, or remove `from` when `to` is empty.
    struct Step {
        QString from;
        QString to;
        bool operator==(const Step& other) const { return from == other.from && to == other.to; }
    };
    enum class Progress {
        NotBegun,   // every file still holds its old name: nothing to do
        Begun,      // `steps` finish it
        Unmatched,  // the files are not those of the record: leave them
    };
    struct Plan {
        Progress progress = Progress::NotBegun;
        std::vector<Step> steps;
        QString reason;  // for Unmatched
    };

    // `found` is the content of each page file now, by name; `spare` a name
    // that may hold one file on the way and must be free at the end.
    static Plan Work(const std::vector<Wanted>& wanted, const std::map<QString, QByteArray>& found,
                     const QString& spare);
};
