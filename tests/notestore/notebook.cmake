# SPDX-License-Identifier: GPL-3.0-or-later
padwick_add_test(notebook_tests
    SOURCES NoteInfoTest.cpp IndexFileTest.cpp PageFileTest.cpp NoteBookTest.cpp
            NoteBookSafetyTest.cpp StaleTemporariesTest.cpp NoteBookRecoveryTest.cpp
            CommaLocaleTest.cpp IndexMergeTest.cpp ConflictCopyTest.cpp MachineLocalFilesTest.cpp SyncConflictTest.cpp NoteBookKillTest.cpp ReminderScheduleTest.cpp NoteIdTest.cpp
    LIBS notestore Qt6::Gui GTest::gtest_main)
