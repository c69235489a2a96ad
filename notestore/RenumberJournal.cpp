// SPDX-License-Identifier: GPL-3.0-or-later
#include "RenumberJournal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QList>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <utility>

#include "FileError.h"
#include "IndexFile.h"
#include "IndexLock.h"
#include "NoteBook.h"
#include "StoreFiles.h"

const QString RenumberJournal::FILE_NAME = QStringLiteral("/.note.info.renumber");

namespace {

using Identity = std::pair<unsigned long long, unsigned long long>;

struct Entry {
    Identity identity;
    QString from;
    QString to;
};

bool IdentityOf(const QString& path, Identity* identity) {
    struct stat status {};
    if (::lstat(StoreFiles::Encode(path).constData(), &status) != 0) {
        return false;
    }
    *identity = {static_cast<unsigned long long>(status.st_dev),
                 static_cast<unsigned long long>(status.st_ino)};
    return true;
}

QString NameOf(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Where each page file (and the move's temporary) is now, by identity.
std::map<Identity, QString> PageFilesIn(const QString& folder) {
    static const QRegularExpression pageName(
        QStringLiteral("^(?:notefile\\d+\\.dat|notetemp\\.dat)$"));
    std::map<Identity, QString> found;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        Identity identity;
        if (pageName.match(name).hasMatch() &&
            IdentityOf(folder + QLatin1Char('/') + name, &identity)) {
            found[identity] = name;
        }
    }
    return found;
}

// What the record says the notes were when the change began.
struct Before {
    bool known = false;
    std::int32_t storedCount = -1;
    std::int64_t generation = -1;
    std::vector<std::pair<int, NoteInfo>> stored;  // position and record
};

bool Parse(const QByteArray& text, std::vector<Entry>* entries, QByteArray* index, Before* before) {
    const QList<QByteArray> lines = text.split('\n');
    bool hasIndex = false;
    bool hasGeneration = false;
    bool hasStored = false;
    for (const QByteArray& line : lines) {
        if (line.isEmpty()) {
            continue;
        }
        const QList<QByteArray> fields = line.split(' ');
        bool ok = true;
        if (fields[0] == "index" && fields.size() == 2) {
            *index = QByteArray::fromHex(fields[1]);
            hasIndex = true;
        } else if (fields[0] == "generation" && fields.size() == 2) {
            before->generation = fields[1].toLongLong(&ok);
            hasGeneration = ok;
        } else if (fields[0] == "stored" && fields.size() == 2) {
            before->storedCount = fields[1].toInt(&ok);
            hasStored = ok;
        } else if (fields[0] == "held" && fields.size() == 3) {
            const int position = fields[1].toInt(&ok);
            const QByteArray record = QByteArray::fromHex(fields[2]);
            if (!ok || record.size() != IndexFile::LINE_LENGTH) {
                return false;
            }
            before->stored.emplace_back(position, IndexFile::ParseLine(record.constData()));
        } else if (fields[0] == "file" && (fields.size() == 5 || fields.size() == 4)) {
            bool okDevice = false;
            bool okInode = false;
            Entry entry;
            entry.identity = {fields[1].toULongLong(&okDevice), fields[2].toULongLong(&okInode)};
            entry.from = QString::fromUtf8(fields[3]);
            entry.to = fields.size() == 5 ? QString::fromUtf8(fields[4]) : QString();
            if (!okDevice || !okInode) {
                return false;
            }
            entries->push_back(entry);
        } else {
            return false;
        }
    }
    before->known = hasGeneration && hasStored;
    return hasIndex;
}

// The recorded index with the other program's changes to the old order laid
// over it, when the index on the disk still holds that order; else the
// recorded index as it is.
QByteArray IndexToWrite(const QString& folder, const QByteArray& recorded, const Before& before) {
    if (!before.known || before.generation < 0 ||
        NoteBook::ReadLayoutGeneration(folder + NoteBook::LAYOUT_FILE_NAME) != before.generation) {
        return recorded;
    }
    const IndexFile::Contents planned = IndexFile::Parse(recorded, IndexFile::MAX_NOTE_COUNT);
    if (!planned.hasCount || planned.records.size() != before.stored.size()) {
        return recorded;
    }
    IndexFile::Contents disk;
    try {
        disk = IndexFile::Parse(
            StoreFiles::ReadAll(folder + NoteBook::INDEX_FILE_NAME, IndexFile::MaxFileLength()),
            IndexFile::MAX_NOTE_COUNT);
    } catch (const FileError&) {
        return recorded;
    }
    std::vector<IndexMerge::Held> held;
    held.reserve(planned.records.size());
    for (std::size_t i = 0; i < planned.records.size(); ++i) {
        held.push_back({planned.records[i], before.stored[i].second, before.stored[i].first});
    }
    const IndexMerge::Result merged =
        IndexMerge::Merge(held, planned.count, before.storedCount, disk, true, false);
    if (!merged.write) {
        return recorded;
    }
    std::vector<const NoteInfo*> out;
    out.reserve(merged.records.size());
    for (const NoteInfo& record : merged.records) {
        out.push_back(&record);
    }
    return IndexFile::Serialize(merged.count, out);
}

}  // namespace

void RenumberJournal::Write(const QString& folder, const std::vector<Move>& moves,
                            const Plan& plan) {
    std::vector<const NoteInfo*> records;
    records.reserve(plan.held.size());
    for (const IndexMerge::Held& held : plan.held) {
        records.push_back(&held.record);
    }
    QByteArray text = "index " + IndexFile::Serialize(plan.count, records).toHex() + '\n';
    text += "generation " + QByteArray::number(static_cast<qlonglong>(plan.generation)) + '\n';
    text += "stored " + QByteArray::number(plan.storedCount) + '\n';
    for (const IndexMerge::Held& held : plan.held) {
        QByteArray line;
        IndexFile::AppendLine(line, held.stored);
        text += "held " + QByteArray::number(held.storedPosition) + ' ' + line.toHex() + '\n';
    }
    for (const Move& move : moves) {
        Identity identity;
        // A note never written has no file to follow.
        if (!IdentityOf(move.from, &identity)) {
            continue;
        }
        text += "file " + QByteArray::number(identity.first) + ' ' +
                QByteArray::number(identity.second) + ' ' + NameOf(move.from).toUtf8();
        if (!move.to.isEmpty()) {
            text += ' ' + NameOf(move.to).toUtf8();
        }
        text += '\n';
    }
    StoreFiles::WriteAtomically(folder + FILE_NAME,
                                {{text.constData(), static_cast<std::size_t>(text.size())}});
}

void RenumberJournal::Remove(const QString& folder) {
    ::unlink(StoreFiles::Encode(folder + FILE_NAME).constData());
}

bool RenumberJournal::Recover(const QString& folder) {
    const QString path = folder + FILE_NAME;
    QByteArray text;
    try {
        text = StoreFiles::ReadAll(path, 64 * 1024 * 1024);
    } catch (const FileError& error) {
        if (error.ErrorNumber() == ENOENT) {
            return false;
        }
        throw;
    }
    std::vector<Entry> entries;
    QByteArray index;
    Before before;
    if (!Parse(text, &entries, &index, &before)) {
        // Written atomically, so never torn; one that does not parse is not
        // ours to act on.
        std::fprintf(stderr, "%s cannot be read; it is set aside\n", qPrintable(path));
        StoreFiles::SetAside(path);
        return false;
    }
    std::map<Identity, QString> where = PageFilesIn(folder);
    // Not begun: every file still under its old name.
    bool begun = false;
    for (const Entry& entry : entries) {
        const auto found = where.find(entry.identity);
        begun = begun || found == where.end() || found->second != entry.from;
    }
    if (!begun) {
        Remove(folder);
        return false;
    }
    const QString slash = QStringLiteral("/");
    for (const Entry& entry : entries) {
        const auto found = where.find(entry.identity);
        if (entry.to.isEmpty() && found != where.end()) {
            StoreFiles::Remove(folder + slash + found->second);
        }
    }
    // The files move along a chain with one free name; each round fills it.
    // Should none be free, one file steps aside to the move's temporary.
    for (std::size_t round = 0; round <= 2 * entries.size() + 1; ++round) {
        where = PageFilesIn(folder);
        std::map<QString, Identity> holder;
        for (const auto& [identity, name] : where) {
            holder[name] = identity;
        }
        bool pending = false;
        bool moved = false;
        for (const Entry& entry : entries) {
            const auto found = where.find(entry.identity);
            if (entry.to.isEmpty() || found == where.end() || found->second == entry.to) {
                continue;
            }
            pending = true;
            if (holder.count(entry.to) == 0) {
                StoreFiles::Rename(folder + slash + found->second, folder + slash + entry.to);
                holder.erase(found->second);
                holder[entry.to] = entry.identity;
                found->second = entry.to;
                moved = true;
            }
        }
        if (!pending) {
            break;
        }
        if (!moved) {
            for (const Entry& entry : entries) {
                const auto found = where.find(entry.identity);
                if (!entry.to.isEmpty() && found != where.end() && found->second != entry.to &&
                    holder.count(NoteBook::TEMP_FILE_NAME.mid(1)) == 0) {
                    StoreFiles::Rename(folder + slash + found->second,
                                       folder + NoteBook::TEMP_FILE_NAME);
                    break;
                }
            }
        }
    }
    {
        IndexLock lock(folder);
        // The numbering changed since the index was last written: the
        // generation is raised before the index, as every renumbering does.
        const QString layout = folder + NoteBook::LAYOUT_FILE_NAME;
        qlonglong generation = 0;
        try {
            generation = StoreFiles::ReadAll(layout, 32).trimmed().toLongLong();
        } catch (const FileError& error) {
            if (error.ErrorNumber() != ENOENT) {
                throw;
            }
        }
        const QByteArray raised = QByteArray::number(std::max(generation, 0LL) + 1) + '\n';
        const QByteArray written = IndexToWrite(folder, index, before);
        StoreFiles::WriteAtomically(
            layout, {{raised.constData(), static_cast<std::size_t>(raised.size())}});
        StoreFiles::WriteAtomically(
            folder + NoteBook::INDEX_FILE_NAME,
            {{written.constData(), static_cast<std::size_t>(written.size())}});
    }
    Remove(folder);
    return true;
}
