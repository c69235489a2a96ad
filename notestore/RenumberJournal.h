#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// What a delete or a move of notes is about to do, written beside the index
// before the first page file is renamed: the page files by their identity on
// the disk (device and inode, which a rename keeps) with the names they
// get, and the index that goes with those names. A program killed between
// the renames and the index write would otherwise leave each reminder on
// the note that took its predecessor's number. The next start of the note
// program completes the renames and writes that index.
class RenumberJournal {
public:
    static const QString FILE_NAME;  // "/.note.info.renumber"

    // A page file and the name it gets; an empty `to` removes it.
    struct Move {
        QString from;
        QString to;
    };

    // Records the moves of the files that exist, and the index, in
    // `folder`. Throws FileError when the record cannot be written.
    static void Write(const QString& folder, const std::vector<Move>& moves,
                      const QByteArray& index);
    // Ends the record once the index has been written (or the change
    // stopped and the index says so).
    static void Remove(const QString& folder);
    // Finishes a change a kill interrupted: moves the files it had not
    // moved, raises the layout generation and writes the recorded index,
    // under the index lock. A change that had not begun is dropped. True
    // when the notes were renumbered. Throws FileError.
    static bool Recover(const QString& folder);
};
