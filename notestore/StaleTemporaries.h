// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Temporary files of a save that was interrupted (a kill, a power cut):
// ".<file name>.<pid>-<n>.tmp" beside the file being replaced. Each holds up
// to a whole page, and nothing else ever removes them.
class StaleTemporaries {
public:
    // Removes from `folder` the temporaries whose writing process no longer
    // runs; returns how many. Only names of that exact pattern are touched,
    // never a note, an index or a kept copy.
    static int RemoveIn(const QString& folder);

    // The writer's process id when `name` is one of those temporaries, else 0.
    static long WriterOf(const QString& name);
};
