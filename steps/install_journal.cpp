#include "steps/install_journal.h"

#include "platform/decimal.h"
#include "platform/file_system.h"
#include "platform/path.h"

namespace {

constexpr char kHeader[] = "velmora install journal 1\n";
constexpr char kEnd[] = "end\n";

// A path as its length and its bytes: any byte may be in a name.
void AddPath(std::string& text, const std::string& path) {
    // The path bin\a.txt becomes "9 bin\a.txt" and a newline. The reader goes by the count, so a
    // space or a newline inside a name does no harm.
    text += std::to_string(path.size());
    text += ' ';
    text += path;
    text += '\n';
}

// Where a file's line says its old version is kept: W (in the work
// folder), B and a number (beside it), A with or without one (set aside).
// A new file's line names the place its folder's backups take.
enum class BackupPlace : char { WorkFolder = 'W', BesideTarget = 'B', SetAside = 'A' };

struct FileLine {
    bool existed = false;  // E or N
    bool copied = false;   // C or M
    BackupPlace backup = BackupPlace::WorkFolder;
    unsigned besideNumber = 0;
};

FileLine LineOf(const JournalFile& file) {
    FileLine line;
    line.existed = file.action != FileAction::Add;
    line.copied = file.copied;
    line.besideNumber = file.besideNumber;
    switch (file.action) {
    case FileAction::Add:
        line.backup = file.besideFolder ? BackupPlace::BesideTarget : BackupPlace::WorkFolder;
        line.besideNumber = 0;
        break;
    case FileAction::KeepInWork: line.backup = BackupPlace::WorkFolder; break;
    case FileAction::KeepBeside: line.backup = BackupPlace::BesideTarget; break;
    case FileAction::SetAside: line.backup = BackupPlace::SetAside; break;
    }
    return line;
}

JournalFile FileOf(const FileLine& line) {
    JournalFile file;
    file.copied = line.copied;
    file.besideNumber = line.besideNumber;
    if (!line.existed) {
        file.besideFolder = line.backup != BackupPlace::WorkFolder;
        file.besideNumber = 0;
        return file;
    }
    switch (line.backup) {
    case BackupPlace::WorkFolder: file.action = FileAction::KeepInWork; break;
    case BackupPlace::BesideTarget: file.action = FileAction::KeepBeside; break;
    case BackupPlace::SetAside: file.action = FileAction::SetAside; break;
    }
    return file;
}

class Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {}
    bool Literal(const std::string& literal) {
        if (text_.compare(at_, literal.size(), literal) != 0) return false;
        at_ += literal.size();
        return true;
    }
    bool Flag(char yes, char no, bool& value) {
        if (at_ + 1 >= text_.size() || (text_[at_] != yes && text_[at_] != no) || text_[at_ + 1] != ' ') return false;
        value = text_[at_] == yes;
        at_ += 2;
        return true;
    }
    // W, or B or A with the number of the free name beside the target (none for A: the first).
    bool Place(FileLine& file) {
        if (Literal(std::string(1, static_cast<char>(BackupPlace::WorkFolder)) + " ")) {
            file.backup = BackupPlace::WorkFolder;
            return true;
        }
        bool numberNeeded = true;
        if (Literal(std::string(1, static_cast<char>(BackupPlace::BesideTarget)))) {
            file.backup = BackupPlace::BesideTarget;
        } else if (Literal(std::string(1, static_cast<char>(BackupPlace::SetAside)))) {
            file.backup = BackupPlace::SetAside;
            numberNeeded = false;
        } else {
            return false;
        }
        size_t digits = at_;
        uint64_t number = 0;
        const bool numbered = ParseDecimal(text_, digits, 4, number);
        if (!numbered && (numberNeeded || digits != at_)) return false;
        if (digits >= text_.size() || text_[digits] != ' ') return false;
        file.besideNumber = numbered ? static_cast<unsigned>(number) : 0;
        at_ = digits + 1;
        return true;
    }
    bool Path(std::string& path) {
        size_t digits = at_;
        uint64_t length = 0;
        if (!ParseDecimal(text_, digits, 6, length) || digits >= text_.size() || text_[digits] != ' ') return false;
        const size_t start = digits + 1;
        if (length == 0 || start + length >= text_.size() || text_[start + length] != '\n') return false;
        path = text_.substr(start, length);
        at_ = start + length + 1;
        return true;
    }
    bool AtEnd() const { return at_ == text_.size(); }

private:
    const std::string& text_;
    size_t at_ = 0;
};

}  // namespace

std::string FormatJournal(const Journal& journal) {
    std::string text = kHeader;
    for (const std::string& folder : journal.newFolders) {
        text += "D ";
        AddPath(text, folder);
    }
    for (const JournalFile& file : journal.files) {
        const FileLine line = LineOf(file);
        text += "F ";
        text += line.existed ? 'E' : 'N';
        text += ' ';
        text += line.copied ? 'C' : 'M';
        text += ' ';
        text += static_cast<char>(line.backup);
        if (line.backup == BackupPlace::BesideTarget || (line.backup == BackupPlace::SetAside && line.besideNumber != 0)) {
            text += std::to_string(line.besideNumber);
        }
        text += ' ';
        AddPath(text, file.path);
    }
    return text + kEnd;
}

bool ParseJournal(const std::string& text, Journal& journal) {
    Journal read;
    Reader reader(text);
    if (!reader.Literal(kHeader)) return false;
    for (;;) {
        if (reader.Literal(kEnd)) break;
        if (reader.Literal("D ")) {
            std::string folder;
            if (!reader.Path(folder)) return false;
            read.newFolders.push_back(folder);
            continue;
        }
        FileLine line;
        std::string path;
        if (!reader.Literal("F ") || !reader.Flag('E', 'N', line.existed) || !reader.Flag('C', 'M', line.copied) ||
            !reader.Place(line) || !reader.Path(path)) {
            return false;
        }
        read.files.push_back(FileOf(line));
        read.files.back().path = path;
    }
    if (!reader.AtEnd()) return false;
    journal = std::move(read);
    return true;
}

std::string StagedPath(const std::string& target) { return target + ".velmora-new"; }

std::string BackupPath(const std::string& workFolder, const JournalFile& file, size_t index,
                       const std::string& target) {
    const auto numbered = [&](const std::string& name) {
        return file.besideNumber == 0 ? name : name + "." + std::to_string(file.besideNumber);
    };
    switch (file.action) {
    case FileAction::KeepBeside: return numbered(target + ".velmora-old");
    case FileAction::SetAside: return numbered(platform::SetAsideName(target));
    case FileAction::KeepInWork:
        return platform::JoinPath(platform::JoinPath(workFolder, kBackupFolderName), std::to_string(index));
    case FileAction::Add: break;
    }
    return "";  // a new file keeps no backup
}
