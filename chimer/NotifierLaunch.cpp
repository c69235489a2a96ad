// SPDX-License-Identifier: GPL-3.0-or-later
#include "NotifierLaunch.h"

#include <QCoreApplication>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "DisplayProbe.h"
#include "FileError.h"
#include "IndexFile.h"
#include "NoteBook.h"
#include "ReminderSchedule.h"
#include "SessionEnvironment.h"
#include "SettingsStore.h"
#include "StoreFiles.h"
#include "SystemRunAtTime.h"

namespace {

// The notes' records as the index on disk holds them; empty (after a word
// on standard error) when it cannot be read. Read only: this program writes
// nothing it has not shown.
std::vector<NoteInfo> ReadRecords() {
    const QString indexPath = SettingsStore().ReadSavePath() + NoteBook::INDEX_FILE_NAME;
    QByteArray bytes;
    try {
        bytes = StoreFiles::ReadAll(indexPath, IndexFile::MaxFileLength());
    } catch (const FileError& error) {
        std::fprintf(stderr, "chimer: %s\n", qPrintable(error.Message()));
        return {};
    }
    IndexFile::Contents contents = IndexFile::Parse(bytes, IndexFile::MAX_NOTE_COUNT);
    const bool countKnown =
        contents.hasCount && contents.count >= 0 && contents.count <= contents.linesAvailable;
    if (countKnown && static_cast<int>(contents.records.size()) > contents.count) {
        contents.records.resize(static_cast<std::size_t>(contents.count));
    }
    return contents.records;
}

ReminderSchedule::Records View(const std::vector<NoteInfo>& records) {
    ReminderSchedule::Records view;
    for (const NoteInfo& record : records) {
        view.push_back(&record);
    }
    return view;
}

// Registers the next reminder later than now and ends. Without a display
// the session saved at the last login is kept as it is.
int RegisterAndEnd(int argc, char** argv, const std::vector<NoteInfo>& records, bool hasDisplay) {
    // Without a window: the scheduler backends run commands through Qt.
    QCoreApplication app(argc, argv);
    SystemRunAtTime::InstallForApplication(hasDisplay);
    const ReminderSchedule::Registration registration = ReminderSchedule::RegisterNext(
        View(records), std::time(nullptr), RunAtTimeService::Current(),
        QCoreApplication::applicationFilePath(), ReminderSchedule::LEAVE_DUE);
    if (!registration.failure.isEmpty()) {
        std::fprintf(stderr, "chimer: the reminder could not be scheduled: %s\n",
                     qPrintable(registration.failure));
    }
    return 0;
}

DisplayProbe::Result FindDisplay(NotifierLaunch::Mode mode) {
    DisplayProbe::Result probe = DisplayProbe::Check();
    if (mode == NotifierLaunch::LOGIN) {
        // A new session: what it has is newer than anything saved.
        SessionEnvironment::Save();
        return probe;
    }
    if (probe.reachable) {
        return probe;
    }
    // The scheduler's environment may be an earlier session's, or none:
    // the one saved at the last registration or login may still be there.
    const SessionEnvironment::Variables own =
        SessionEnvironment::Capture(SessionEnvironment::DisplayNames());
    const SessionEnvironment::Variables saved = SessionEnvironment::LoadSaved();
    if (saved.empty() || saved == own) {
        return probe;
    }
    SessionEnvironment::Apply(saved);
    const DisplayProbe::Result again = DisplayProbe::Check();
    if (again.reachable) {
        return again;
    }
    SessionEnvironment::Apply(own);
    return probe;
}

// Shows or removes this program's registrations; the exit status.
int ListOrClear(NotifierLaunch::Mode mode, int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SystemRunAtTime::InstallForApplication(false);
    const QString program = QCoreApplication::applicationFilePath();
    if (mode == NotifierLaunch::CLEAR) {
        const RunAtTimeService::Result cleared = RunAtTimeService::Current().Clear(program);
        if (!cleared) {
            std::fprintf(stderr, "chimer: the reminders could not be cleared: %s\n",
                         qPrintable(cleared.reason));
            return 1;
        }
        std::printf("No reminder is registered for %s any more.\n", qPrintable(program));
        return 0;
    }
    const QString held = RunAtTimeService::Current().Describe(program);
    if (held.isEmpty()) {
        std::printf("No reminder is registered for %s.\n", qPrintable(program));
    } else {
        std::printf("%s", qPrintable(held));
    }
    return 0;
}

}  // namespace

bool NotifierLaunch::Prepare(Mode mode, int& exitCode, int argc, char** argv) {
    exitCode = 0;
    if (mode == LIST || mode == CLEAR) {
        exitCode = ListOrClear(mode, argc, argv);
        return false;
    }
    const DisplayProbe::Result display = FindDisplay(mode);
    if (!display.reachable) {
        std::fprintf(stderr,
                     "chimer: no display can be reached (%s): the due reminders stay pending and "
                     "ring at the next login or when Padwick starts\n",
                     qPrintable(display.reason));
        exitCode = RegisterAndEnd(argc, argv, ReadRecords(), false);
        return false;
    }
    if (mode == LOGIN) {
        const std::vector<NoteInfo> records = ReadRecords();
        if (ReminderSchedule::FirstDue(View(records), 0, std::time(nullptr)) < 0) {
            // Nothing missed: the next reminder is registered again with
            // this session's display, and the login goes on undisturbed.
            exitCode = RegisterAndEnd(argc, argv, records, true);
            return false;
        }
    }
    return true;
}
