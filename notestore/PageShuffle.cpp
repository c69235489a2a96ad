// SPDX-License-Identifier: GPL-3.0-or-later
#include "PageShuffle.h"

#include <algorithm>
#include <set>

// Plans the renames and removals that finish a renumbering without touching a file: it edits
// `now`, a model of which name holds which content, and records each change as a step. It gathers
// the names involved, returns early if nothing has moved, then matches the contents present
// against those wanted. Only after that match does it plan the removals, then the renames, with
// the spare name to break cycles. The steps must be carried out in their order, since later ones
// rely on names freed by earlier ones.
PageShuffle::Plan PageShuffle::Work(const std::vector<Wanted>& wanted,
                                    const std::map<QString, QByteArray>& found,
                                    const QString& spare) {
    Plan plan;
    std::set<QString> involved = {spare};
    std::map<QString, QByteArray> target;  // name → content it must hold
    std::multiset<QByteArray> removed;     // contents that go
    for (const Wanted& w : wanted) {
        involved.insert(w.from);
        if (w.to.isEmpty()) {
            removed.insert(w.content);
        } else {
            involved.insert(w.to);
            target[w.to] = w.content;
        }
    }
    std::set<QByteArray> contents;
    for (const Wanted& w : wanted) {
        contents.insert(w.content);
    }
    std::map<QString, QByteArray> now;
    bool spareTaken = false;
    for (const QString& name : involved) {
        const auto it = found.find(name);
        if (it == found.end()) {
            continue;
        }
        if (name == spare && contents.count(it->second) == 0) {
            // A file left over from before this renumbering, not one of its
            // own: not moved, and the spare cannot be used.
            spareTaken = true;
            continue;
        }
        now[name] = it->second;
    }
    // An entry in `now` under the spare name means a file has already stepped aside, so the work
    // counts as begun even if the old names look right.
    const bool untouched =
        now.count(spare) == 0 && std::all_of(wanted.begin(), wanted.end(), [&](const Wanted& w) {
            const auto it = now.find(w.from);
            return it != now.end() && it->second == w.content;
        });
    if (untouched) {
        return plan;
    }
    plan.progress = Progress::Begun;

    // What is there must be what is wanted, plus at most the files that go.
    std::multiset<QByteArray> present;
    for (const auto& [name, content] : now) {
        present.insert(content);
    }
    for (const auto& [name, content] : target) {
        const auto it = present.find(content);
        if (it == present.end()) {
            plan.progress = Progress::Unmatched;
            plan.reason = QStringLiteral("no page file holds what \"%1\" must hold").arg(name);
            return plan;
        }
        // Each match uses up one copy, so two targets of equal content need two files.
        present.erase(it);
    }
    // What is left over must be due to go. Contents still in `removed` afterwards are no error:
    // those files are already gone.
    for (const QByteArray& content : present) {
        const auto it = removed.find(content);
        if (it == removed.end()) {
            plan.progress = Progress::Unmatched;
            plan.reason = QStringLiteral("a page file holds what no note of the record held");
            return plan;
        }
        removed.erase(it);
    }

    std::set<QString> done;  // targets that hold what they must
    for (const auto& [name, content] : target) {
        const auto it = now.find(name);
        if (it != now.end() && it->second == content) {
            done.insert(name);
        }
    }
    // The surplus goes first, from names no note needs when it can.
    std::map<QByteArray, int> need;
    for (const auto& [name, content] : target) {
        if (done.count(name) == 0) {
            ++need[content];
        }
    }
    std::map<QByteArray, std::vector<QString>> sources;
    for (const auto& [name, content] : now) {
        if (done.count(name) == 0) {
            sources[content].push_back(name);
        }
    }
    for (auto& [content, names] : sources) {
        std::stable_partition(names.begin(), names.end(),
                              [&](const QString& name) { return target.count(name) == 0; });
        // Not negative, because the matching above found a file for each target. With three files
        // of one content out of place and two targets still needing it, one is removed.
        const int surplus = static_cast<int>(names.size()) - need[content];
        for (int i = 0; i < surplus; ++i) {
            plan.steps.push_back({names[static_cast<std::size_t>(i)], QString()});
            now.erase(names[static_cast<std::size_t>(i)]);
        }
    }
    // Each round fills a free target from a file not yet in place; when every
    // target left is taken, one file steps aside to the spare name.
    for (std::size_t round = 0; done.size() < target.size() && round <= 4 * involved.size();
         ++round) {
        bool moved = false;
        for (const auto& [name, content] : target) {
            if (done.count(name) != 0 || now.count(name) != 0) {
                continue;
            }
            for (const auto& [source, held] : now) {
                if (held == content && done.count(source) == 0) {
                    plan.steps.push_back({source, name});
                    now[name] = held;
                    // `source` and `held` refer to the entry erased here, so the step and the copy
                    // come first and both loops are left at once.
                    now.erase(source);
                    done.insert(name);
                    moved = true;
                    break;
                }
            }
            if (moved) {
                break;
            }
        }
        if (moved) {
            continue;
        }
        if (spareTaken || now.count(spare) != 0) {
            break;
        }
        // If A holds y and B holds x but each needs the other's content, A goes to the spare, the
        // next round moves B to A, and the one after moves the spare to B.
        for (const auto& [name, content] : target) {
            if (done.count(name) == 0 && now.count(name) != 0) {
                plan.steps.push_back({name, spare});
                now[spare] = now[name];
                now.erase(name);
                break;
            }
        }
    }
    if (done.size() < target.size()) {
        plan.progress = Progress::Unmatched;
        plan.reason = QStringLiteral("the page files cannot be brought into the recorded order");
        // An incomplete plan must not be carried out, so the steps gathered so far are dropped.
        plan.steps.clear();
    }
    return plan;
}
