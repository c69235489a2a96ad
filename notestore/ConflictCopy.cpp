// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConflictCopy.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <utility>
#include <vector>

#include "StoreFiles.h"

namespace {

// Each pattern holds the original's stem and extension (the extension may
// be empty) and the synchroniser's mark of the moment, in an order that
// sorts by time.
struct Pattern {
    QRegularExpression expression;
    // Builds a sortable "yyyyMMddhhmmss" from the match.
    QString (*Moment)(const QRegularExpressionMatch& match);
};

const std::vector<Pattern>& Patterns() {
    static const std::vector<Pattern> patterns = {
        // Syncthing puts its mark before the last extension; the device's
        // short id is seven capitals and digits.
        {QRegularExpression(QStringLiteral(
             R"(^(?<stem>.+)\.sync-conflict-(?<date>\d{8})-(?<time>\d{6})-[A-Z0-9]{7}(?<ext>\.[^.]*)?$)")),
         [](const QRegularExpressionMatch& m) {
             return m.captured(QStringLiteral("date")) + m.captured(QStringLiteral("time"));
         }},
        // Nextcloud, with or without the user's name before the date.
        {QRegularExpression(QStringLiteral(
             R"(^(?<stem>.+) \(conflicted copy (?:.+ )?(?<y>\d{4})-(?<mo>\d{2})-(?<d>\d{2}) (?<time>\d{6})\)(?<ext>\.[^.]*)?$)")),
         [](const QRegularExpressionMatch& m) {
             return m.captured(QStringLiteral("y")) + m.captured(QStringLiteral("mo")) +
                    m.captured(QStringLiteral("d")) + m.captured(QStringLiteral("time"));
         }},
        // The ownCloud client before Nextcloud's name.
        {QRegularExpression(QStringLiteral(
             R"(^(?<stem>.+)_conflict-(?<date>\d{8})-(?<time>\d{6})(?<ext>\.[^.]*)?$)")),
         [](const QRegularExpressionMatch& m) {
             return m.captured(QStringLiteral("date")) + m.captured(QStringLiteral("time"));
         }},
    };
    return patterns;
}

struct Parsed {
    QString original;
    QString moment;
};

std::optional<Parsed> ParseOnce(const QString& fileName) {
    // Every mark above holds this word, and nearly no name in a folder of
    // notes does: the others are passed over without an expression match,
    // and the expressions are made only once a name could be a copy.
    if (!fileName.contains(QLatin1String("conflict"))) {
        return std::nullopt;
    }
    for (const Pattern& pattern : Patterns()) {
        const QRegularExpressionMatch match = pattern.expression.match(fileName);
        if (match.hasMatch()) {
            return Parsed{
                match.captured(QStringLiteral("stem")) + match.captured(QStringLiteral("ext")),
                pattern.Moment(match)};
        }
    }
    return std::nullopt;
}

// A copy of a copy (both sides changed a copy again) is a copy of the
// original, marked with the moment it was made itself.
std::optional<Parsed> Parse(const QString& fileName) {
    std::optional<Parsed> parsed = ParseOnce(fileName);
    while (parsed) {
        const std::optional<Parsed> inner = ParseOnce(parsed->original);
        if (!inner) {
            break;
        }
        parsed->original = inner->original;
    }
    return parsed;
}

}  // namespace

QString ConflictCopy::MadeHere(const QString& fileName) {
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? fileName.left(dot) : fileName;
    const QString extension = dot > 0 ? fileName.mid(dot) : QString();
    return QStringLiteral("%1.sync-conflict-%2-PADWICK%3")
        .arg(stem, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")),
             extension);
}

std::optional<QString> ConflictCopy::OriginalName(const QString& fileName) {
    if (const std::optional<Parsed> parsed = Parse(fileName)) {
        return parsed->original;
    }
    return std::nullopt;
}

QStringList ConflictCopy::Find(const QString& folder, const QStringList& originals) {
    return FindAmong(StoreFiles::FileNames(folder, QDir::Files | QDir::Hidden | QDir::System),
                     originals);
}

QStringList ConflictCopy::FindAmong(const QStringList& names, const QStringList& originals) {
    std::vector<std::pair<QString, QString>> found;  // moment, name
    // The names may come in any order: the copies are put in order below.
    for (const QString& name : names) {
        const std::optional<Parsed> parsed = Parse(name);
        if (parsed && originals.contains(parsed->original)) {
            found.emplace_back(parsed->moment, name);
        }
    }
    std::sort(found.begin(), found.end());
    QStringList result;
    for (const auto& entry : found) {
        result.append(entry.second);
    }
    return result;
}
