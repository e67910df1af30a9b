#pragma once
// The install's journal: what the install is about to change in the program
// folder, written durably before the first change, so that a run after a
// crash can put the old tree back (or, once it is committed, finish).

#include <string>
#include <vector>

// What the install does at a file's name, decided once by its plan: the
// install, its roll-back and the finish after the commit each go by it.
enum class FileAction : char {
    Add,         // nothing stands there: the new file comes, a roll-back removes it
    KeepInWork,  // the old file is kept as backup\N of the work folder (N: its place in the journal)
    KeepBeside,  // the old file is kept beside it, target + ".velmora-old": the work folder is on another file system
    SetAside,    // the old file is in use and can only be renamed: moved to SetAsideName(target), removed once let go
};

struct JournalFile {
    std::string path;  // below the program folder, joined with "\"
    FileAction action = FileAction::Add;
    bool copied = false;  // staged as a copy beside the target (target + ".velmora-new"), else moved in
    // KeepBeside, SetAside: the first free name, ".velmora-old" (or the
    // set-aside name), then ".velmora-old.1", ... where one is in use.
    unsigned besideNumber = 0;
    // Add: the folder keeps its backups beside their targets; the journal
    // line names that place for a new file too.
    bool besideFolder = false;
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

// The paths a journal's file stands for; a new file keeps no backup ("").
std::string StagedPath(const std::string& target);
std::string BackupPath(const std::string& workFolder, const JournalFile& file, size_t index,
                       const std::string& target);
