#pragma once
// The install's journal: what the install is about to change in the program
// folder, written durably before the first change, so that a run after a
// crash can put the old tree back (or, once it is committed, finish).

#include <string>
#include <vector>

// Where a replaced file's old version is kept.
enum class BackupPlace : char {
    WorkFolder = 'W',    // backup\N of the work folder (N: the file's place in the journal)
    BesideTarget = 'B',  // target + ".velmora-old", where the work folder is on another file system
    SetAside = 'A',      // SetAsideName(target), beside it: a file in use, removed once it is let go
};

struct JournalFile {
    std::string path;  // below the program folder, joined with "\"
    bool existed = false;  // an old version is kept, and put back on a roll-back
    bool copied = false;   // staged as a copy beside the target (target + ".velmora-new")
    BackupPlace backup = BackupPlace::WorkFolder;
    // Beside the target, the first free name: ".velmora-old" (or the
    // set-aside name), then ".velmora-old.1", ... where one is in use.
    unsigned besideNumber = 0;
};

struct Journal {
    std::vector<std::string> newFolders;  // below the program folder, parents first
    std::vector<JournalFile> files;
};

// In the work folder: the journal while the install runs, the same file
// under its committed name once every file is in place, the backups' folder.
constexpr char kJournalName[] = "install.journal";
constexpr char kCommittedName[] = "install.committed";
constexpr char kBackupFolderName[] = "backup";

// In the program folder: the files set aside by committed installs that
// were still in use then, in a journal's form, until a later start removes them.
constexpr char kSetAsideListName[] = "VelmoraUpdater.set-aside";

std::string FormatJournal(const Journal& journal);
// False when text is not a whole journal of this form.
bool ParseJournal(const std::string& text, Journal& journal);

// The paths a journal's file stands for.
std::string StagedPath(const std::string& target);
std::string BackupPath(const std::string& workFolder, const JournalFile& file, size_t index,
                       const std::string& target);
