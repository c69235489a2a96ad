// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "NoteId.h"

// The notes' identities, kept beside the index without changing a byte of
// it: "/note.ids", one id for each record line of the index, in its order.
//
// The file names the index it belongs to by a digest of the index's bytes,
// so ids are never taken for an index they were not written with (one an
// older version wrote, one a crash left half-way). It is written before the
// index, under the index lock, and holds two lists: the ids of the index
// being written and those of the index it replaces. Whichever of the two
// the index on the disk is, after a crash at any step, its ids are found.
//
//   padwick-note-ids 1
//   index <XXH64 of the index, 16 hex digits> <n>
//   <id> (n lines)
//   previous <XXH64> <m> listed     followed by m id lines, or
//   previous <XXH64> <m> prefix     the first m ids above
class NoteIdFile {
public:
    static const QString FILE_NAME;  // "/note.ids"
    using Ids = std::vector<NoteId>;

    // The ids of the index whose bytes are `index`, from the bytes `file` of
    // the id file; nothing when the file does not belong to that index (none,
    // damaged, or written with another index).
    static std::optional<Ids> IdsFor(const QByteArray& file, const QByteArray& index);
    // The digest that names the index whose bytes are `index` in the file.
    static QByteArray DigestOf(const QByteArray& index);
    // Digests of the index and of the previous index that the caller has
    // taken already (DigestOf); an empty one is taken again.
    struct KnownDigests {
        QByteArray index;
        QByteArray previous;
        // An id file composed before and the ids of its index list: for the
        // same ids their lines are copied from it, not written anew. Without
        // an initialiser here, which GCC refuses for a struct used as a
        // default argument inside its class: make one with {}.
        QByteArray composed;
        const Ids* composedIds;
    };
    // The id file for the index `index` with `ids`, keeping the index it
    // replaces with its ids (when they are known) as the previous one.
    static QByteArray Compose(const QByteArray& index, const Ids& ids,
                              const QByteArray& previousIndex,
                              const std::optional<Ids>& previousIds,
                              const KnownDigests& known = KnownDigests());
    // The id file of `folder`; empty when it is missing or cannot be read
    // (the ids are then given again, and writing them says what is wrong).
    static QByteArray Read(const QString& folder);
    // The same into `into`, whose buffer is used again unless it is shared.
    static void Read(const QString& folder, QByteArray& into);
    // Replaces the id file atomically. Throws FileError.
    static void Write(const QString& folder, const QByteArray& file);
    // Replaces the index `indexPath` of `folder` with `index`, its ids first
    // (with those of `previousIndex`, the index being replaced, when known),
    // so that whichever index a crash leaves finds its own. Throws FileError,
    // naming the index also when the ids could not be written: then the
    // index was not written either. Returns what the id file holds now.
    static QByteArray WriteWithIndex(const QString& folder, const QString& indexPath,
                                     const QByteArray& index, const Ids& ids,
                                     const QByteArray& previousIndex,
                                     const std::optional<Ids>& previousIds,
                                     const KnownDigests& known = KnownDigests());
    // `count` fresh ids.
    static Ids Fresh(std::size_t count);
};
