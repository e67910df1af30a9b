/*
 * Models a disk as two name tables over one set of nodes: live_ is what calls see now, synced_ is
 * what PowerCut falls back to. A node holds a file's data, its synced data and its running and
 * held flags, so two names with one node id behave as hard links. Calls such as CopyFileAs and
 * RenameOver change live_ alone; SyncFiles then makes the data last and SyncFolder the names, and
 * a copied file needs both to outlive a cut. Lookups go through Key, while Name.path keeps the
 * spelling for listings.
 */
#include "support/memory_install_files.h"

#include "platform/file_system.h"

namespace {

// a\b//c/ -> a/b/c
std::string Normal(const std::string& path) {
    std::string normal;
    for (char c : path) {
        if (c == '\\') c = '/';
        if (c == '/' && !normal.empty() && normal.back() == '/') continue;
        normal += c;
    }
    // The size test keeps a lone "/" from becoming the empty path.
    if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

// The name as the system tells names apart, "/" between them still.
std::string Key(const std::string& path) { return Normal(platform::NameKey(Normal(path))); }

// Expects a path already through Normal. "/disk/a" gives "/disk", but "/disk" and "disk" both give
// "", which MakeFolders and PowerCut take as the top.
std::string ParentOf(const std::string& normal) {
    const size_t slash = normal.rfind('/');
    return slash == std::string::npos || slash == 0 ? "" : normal.substr(0, slash);
}

}  // namespace

MemoryInstallFiles::MemoryInstallFiles(const std::vector<std::string>& roots) {
    for (const std::string& root : roots) {
        roots_.push_back(Key(root));
        Node folder;
        folder.item.folder = true;
        // Counted after the push, so the first root is device 1 and 0 is left for paths below no
        // root.
        folder.device = static_cast<int>(roots_.size());
        const int id = NewNode(folder);
        SetName(live_, root, id);
        SetName(synced_, root, id);
    }
}

// Ids are never reused and nodes never erased: synced_ may still name a node that live_ has
// dropped, and PowerCut brings it back.
int MemoryInstallFiles::NewNode(const Node& node) {
    nodes_[nextNode_] = node;
    return nextNode_++;
}

void MemoryInstallFiles::SetName(Names& names, const std::string& path, int node) {
    names[Key(path)] = Name{Normal(path), node};
}

// Sees live_ only. The pointer stays good while other nodes are added, since map entries do not
// move.
MemoryInstallFiles::Node* MemoryInstallFiles::Find(const std::string& path) {
    const auto found = live_.find(Key(path));
    return found == live_.end() ? nullptr : &nodes_.at(found->second.node);
}

const MemoryInstallFiles::Node* MemoryInstallFiles::Find(const std::string& path) const {
    const auto found = live_.find(Key(path));
    return found == live_.end() ? nullptr : &nodes_.at(found->second.node);
}

bool MemoryInstallFiles::IsFolderAt(const std::string& path) const {
    const Node* node = Find(path);
    return node != nullptr && node->item.folder;
}

bool MemoryInstallFiles::CanEnter(const std::string& path) const { return IsFolderAt(ParentOf(Normal(path))); }

int MemoryInstallFiles::DeviceOf(const std::string& path) const {
    const std::string key = Key(path);
    int device = 0;
    size_t longest = 0;
    for (size_t index = 0; index < roots_.size(); ++index) {
        const std::string& root = roots_[index];
        // The "/" test stops a root from claiming a longer sibling: "/disk2/a" starts with
        // "/disk", but the character after it is "2". With roots "/disk" and "/disk/mnt",
        // "/disk/mnt/a" lies below both and the longer one wins, giving device 2.
        const bool below = key.compare(0, root.size(), root) == 0 && (key.size() == root.size() || key[root.size()] == '/');
        if (below && root.size() > longest) {
            longest = root.size();
            device = static_cast<int>(index) + 1;
        }
    }
    return device;
}

void MemoryInstallFiles::MakeFolders(const std::string& path) {
    const std::string normal = Normal(path);
    if (normal.empty() || IsFolderAt(normal)) return;
    // Parents come first; the recursion ends at a standing folder or at "". Both tables get each
    // new folder, so PowerCut keeps it without a SyncFolder.
    MakeFolders(ParentOf(normal));
    Node folder;
    folder.item.folder = true;
    folder.device = DeviceOf(normal);
    const int id = NewNode(folder);
    SetName(live_, normal, id);
    SetName(synced_, normal, id);
}

void MemoryInstallFiles::Put(const std::string& path, const std::string& content, uint32_t permissions,
                             int64_t writeTime, bool synced) {
    MakeFolders(ParentOf(Normal(path)));
    Node file;
    file.item.permissions = permissions;
    file.item.writeTime = writeTime;
    file.item.content = content;
    // Left unsynced, the file keeps its name through PowerCut but comes back with no bytes.
    if (synced) file.syncedContent = content;
    file.device = DeviceOf(path);
    const int id = NewNode(file);
    SetName(live_, path, id);
    SetName(synced_, path, id);
}

std::map<std::string, MemoryInstallFiles::Item> MemoryInstallFiles::Below(const std::string& folder) const {
    std::map<std::string, Item> items;
    const std::string key = Key(folder) + "/";
    // Measured on the spelled path, as that is what gets cut: for "/disk/app" it is 10, so
    // "/disk/app/bin/x" is listed as "bin/x". The "/" ending the key keeps out "/disk/app2" and
    // the folder itself.
    const size_t length = Normal(folder).size() + 1;
    for (const auto& entry : live_) {
        if (entry.first.compare(0, key.size(), key) != 0) continue;
        items[entry.second.path.substr(length)] = nodes_.at(entry.second.node).item;
    }
    return items;
}

void MemoryInstallFiles::PowerCut() {
    // A name stays where its folder's own name stayed: parents sort first.
    Names left;
    for (const auto& entry : synced_) {
        // A file synced in a new folder is lost if the folder's own name was not: with "/disk/a/f"
        // in synced_ but "/disk/a" missing there, f goes too.
        const std::string parent = ParentOf(entry.second.path);
        if (parent.empty() || left.count(Key(parent)) != 0) left.insert(entry);
    }
    live_ = left;
    synced_ = left;
    for (auto& node : nodes_) {
        if (!node.second.item.folder) node.second.item.content = node.second.syncedContent;
        node.second.running = false;
        node.second.held = false;
    }
}

// The path must name a live entry, as the result of Find is used unchecked. The flag sits on the
// node, so it follows a rename and shows through each hard link; the same holds for Hold.
void MemoryInstallFiles::Run(const std::string& path) { Find(path)->running = true; }

void MemoryInstallFiles::EndPrograms() {
    for (auto& node : nodes_) node.second.running = false;
}

void MemoryInstallFiles::Hold(const std::string& path) { Find(path)->held = true; }

void MemoryInstallFiles::LetGo(const std::string& path) { Find(path)->held = false; }

bool MemoryInstallFiles::Exists(const std::string& path) { return Find(path) != nullptr; }

bool MemoryInstallFiles::IsLink(const std::string&) { return false; }

bool MemoryInstallFiles::ListFolder(const std::string& folder, std::vector<InstallEntry>& entries) {
    if (!IsFolderAt(folder)) return false;
    const std::string key = Key(folder);
    for (const auto& entry : live_) {
        const std::string& path = entry.second.path;
        // Direct children only: "/disk/a/b" has the parent "/disk/a" and is not listed for
        // "/disk". Entries are appended to what the caller's vector already holds.
        if (Key(ParentOf(path)) != key) continue;
        InstallEntry listed;
        listed.name = path.substr(path.rfind('/') + 1);
        listed.isFolder = nodes_.at(entry.second.node).item.folder;
        entries.push_back(listed);
    }
    return true;
}

bool MemoryInstallFiles::SameFileSystem(const std::string& a, const std::string& b) {
    return Exists(a) && Exists(b) && DeviceOf(a) == DeviceOf(b);
}

bool MemoryInstallFiles::CanReplace(const std::string& target) {
    const Node* node = Find(target);
    // A running file passes here although RenameOver will not replace it: KeepBackup moves its
    // name away first, which leaves the target free.
    return CanEnter(target) && (node == nullptr || (!node->item.folder && !node->held));
}

bool MemoryInstallFiles::KeepsRunningFileInPlace(const std::string& path) {
    const Node* node = Find(path);
    return node != nullptr && node->running;
}

bool MemoryInstallFiles::IsHeldOpen(const std::string& path) {
    const Node* node = Find(path);
    return node != nullptr && node->held;
}

uint64_t MemoryInstallFiles::FreeSpace(const std::string&) { return freeSpace; }

bool MemoryInstallFiles::ReadableSize(const std::string& path, uint64_t& size) {
    const Node* node = Find(path);
    if (node == nullptr || node->item.folder) return false;
    size = node->item.content.size();
    return true;
}

bool MemoryInstallFiles::ReadWhole(const std::string& path, std::string& content) {
    const Node* node = Find(path);
    if (node == nullptr || node->item.folder) return false;
    content = node->item.content;
    return true;
}

bool MemoryInstallFiles::CreateFolder(const std::string& path) {
    if (Exists(path) || !CanEnter(path)) return false;
    Node folder;
    folder.item.folder = true;
    folder.device = DeviceOf(path);
    // Live only: until SyncFolder runs on the parent, PowerCut drops this folder and all below it.
    SetName(live_, path, NewNode(folder));
    return true;
}

bool MemoryInstallFiles::CopyFileAs(const std::string& source, const std::string& target) {
    const Node* from = Find(source);
    if (from == nullptr || from->item.folder || Exists(target) || !CanEnter(target)) return false;
    Node copy;
    // Only the item is taken, so the copy is neither running nor held even when its source is.
    copy.item = from->item;  // content, permission bits and last-write time; not yet synced
    copy.device = DeviceOf(target);
    SetName(live_, target, NewNode(copy));
    return true;
}

bool MemoryInstallFiles::RenameOver(const std::string& from, const std::string& to) {
    const auto source = live_.find(Key(from));
    if (source == live_.end() || !CanEnter(to) || DeviceOf(from) != DeviceOf(to)) return false;
    // Taken before the erase below, which ends the iterator's life.
    const int id = source->second.node;
    const Node& moved = nodes_.at(id);
    if (moved.item.folder || moved.held) return false;
    const auto target = live_.find(Key(to));
    if (target != live_.end()) {
        if (target->second.node == id) return true;  // two links of one file: nothing is done
        // A running file may be moved but not replaced; a held one may be neither.
        const Node& replaced = nodes_.at(target->second.node);
        if (replaced.item.folder || replaced.running || replaced.held) return false;
    }
    live_.erase(source);
    // synced_ still has the old names, so PowerCut undoes the rename until SyncFolder. If the
    // folder is synced but the moved file's data never was, the cut leaves the new name with an
    // empty file.
    SetName(live_, to, id);
    return true;
}

bool MemoryInstallFiles::KeepBackup(const std::string& target, const std::string& backup) {
    const auto kept = live_.find(Key(target));
    if (kept == live_.end() || Exists(backup) || !CanEnter(backup) || DeviceOf(target) != DeviceOf(backup)) return false;
    const int id = kept->second.node;
    const Node& node = nodes_.at(id);
    if (node.item.folder || node.held) return false;
    // A running program's file cannot be replaced afterwards: it is moved.
    if (node.running) live_.erase(kept);
    // For a file that is not running this is a second name for the same node: a later RenameOver
    // onto target redirects that name alone, and backup keeps the old data.
    SetName(live_, backup, id);
    return true;
}

bool MemoryInstallFiles::DeleteFileAt(const std::string& path) {
    const Node* node = Find(path);
    if (node == nullptr || node->item.folder || node->running || node->held) return false;
    // Only the name goes; other links keep the node, and synced_ keeps this name until SyncFolder.
    live_.erase(Key(path));
    return true;
}

bool MemoryInstallFiles::RemoveEmptyFolder(const std::string& path) {
    std::vector<InstallEntry> entries;
    if (!ListFolder(path, entries) || !entries.empty()) return false;
    live_.erase(Key(path));
    return true;
}

bool MemoryInstallFiles::SyncFiles(const std::vector<std::string>& files) {
    bool synced = true;
    for (const std::string& path : files) {
        Node* node = Find(path);
        if (node == nullptr || node->item.folder) {
            // A missing file or a folder makes the result false, but the remaining files are still
            // synced.
            synced = false;
            continue;
        }
        node->syncedContent = node->item.content;
    }
    return synced;
}

bool MemoryInstallFiles::SyncFolder(const std::string& folder) {
    if (!IsFolderAt(folder)) return false;
    const std::string key = Key(folder);
    const auto inFolder = [&](const Name& name) { return Key(ParentOf(name.path)) == key; };
    for (auto entry = synced_.begin(); entry != synced_.end();) {
        // Names gone from live_ are dropped first, then the live ones copied: after renaming
        // "f.new" to "f", "f.new" leaves synced_ and "f" points to the new node. A rename between
        // folders needs both synced, or PowerCut leaves both names.
        entry = inFolder(entry->second) && live_.count(entry->first) == 0 ? synced_.erase(entry) : std::next(entry);
    }
    for (const auto& entry : live_) {
        if (inFolder(entry.second)) synced_[entry.first] = entry.second;
    }
    return true;
}

bool MemoryInstallFiles::WriteFileDurably(const std::string& path, const std::string& content) {
    const Node* old = Find(path);
    if (!CanEnter(path) || (old != nullptr && (old->item.folder || old->running || old->held))) return false;
    Node file;
    file.item.permissions = 0644;
    file.item.content = content;
    file.syncedContent = content;
    file.device = DeviceOf(path);
    // A new node rather than new content in the old one, so a backup linked to the old file keeps
    // its data.
    SetName(live_, path, NewNode(file));
    // This also makes the other pending names in the same folder durable.
    return SyncFolder(ParentOf(Normal(path)));
}

// As where a running program's file is set aside: the name beside it goes
// unless a program still runs from it.
void MemoryInstallFiles::RemoveSetAside(const std::string& executable) {
    // The result is dropped: a name that is absent, running or held simply stays as it is.
    if (!executable.empty()) DeleteFileAt(platform::SetAsideName(executable));
}
