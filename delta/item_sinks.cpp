#include "delta/item_sinks.h"

#include <algorithm>
#include <vector>

#include "platform/file_system.h"
#include "platform/path.h"
#include "delta/patch_apply.h"
#include "sign/package_hash.h"
#include "zip/folder_path.h"
#include "zip/item_attributes.h"
#include "zip/item_name.h"
#include "zip/raw_inflate.h"

namespace {

constexpr size_t kLocalHeaderSize = 30;
constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kStored = 0;
constexpr uint32_t kDeflated = 8;
// The manifest keeps a Unix mode where the package was made on Unix, and
// only the MS-DOS attributes otherwise: the host that gives the same file
// modes as unpacking the package does.
constexpr unsigned kUnixHost = 3;
constexpr unsigned kDosHost = 0;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

uint32_t Little(const unsigned char* bytes, int count) {
    uint32_t value = 0;
    for (int at = count - 1; at >= 0; --at) value = value << 8 | bytes[at];
    return value;
}

// The item's file below the tree, written as the unpacking writes it: its
// folders made as needed, its mode, its time once whole; removed unless
// it is finished whole and its data is the item's.
class ItemFile {
public:
    ItemFile(const ManifestItem& item, const std::string& tree) : item_(item), path_(platform::JoinPath(tree, item.path)), tree_(tree) {}
    ~ItemFile() {
        if (output_.IsOpen()) {
            output_.Close();
            platform::DeleteFileAt(path_);
        }
    }

    bool Open() {
        const unsigned host = item_.mode != 0 ? kUnixHost : kDosHost;
        const uint32_t external = item_.mode << 16 | (item_.attributes & 0xFFFF);
        const uint32_t mode = ItemFileMode(host, external, ItemAttributes(host, external));
        if (output_.Create(path_, mode)) return true;
        EnsureFolderPath(tree_ + "/", platform::FolderOf(item_.path));
        return output_.Create(path_, mode);
    }

    // Never more than the item's size reaches the file.
    bool Write(const void* data, size_t size) {
        if (size > item_.size - written_) return false;
        written_ += size;
        hash_.Add(data, size);
        return output_.Write(data, size);
    }

    // The whole item, its hash the manifest's: its time set and the file closed.
    bool Finish() {
        const bool whole = written_ == item_.size && hash_.Final() == item_.hash;
        // A time that cannot be set costs the file nothing, as in unpacking.
        if (whole) output_.SetTimes(item_.time, item_.time);
        const bool closed = output_.Close();
        if (whole && closed) return true;
        platform::DeleteFileAt(path_);
        return false;
    }

private:
    const ManifestItem& item_;
    const std::string path_;
    const std::string tree_;
    platform::OutputFile output_;
    ItemHash hash_;
    uint64_t written_ = 0;
};

// A local record: the fixed header, the name and extra field, the item's
// compressed data, then whatever lies before the next record.
class RecordItemSink : public IItemSink {
public:
    RecordItemSink(const PlannedItem& planned, const std::string& tree)
        : item_(*planned.item), file_(item_, tree), out_(64 * 1024) {}

    bool Add(const unsigned char* data, size_t size) override {
        while (size > 0 && why_.empty()) {
            if (header_.size() < kLocalHeaderSize) {
                const size_t take = std::min(size, kLocalHeaderSize - header_.size());
                header_.insert(header_.end(), data, data + take);
                data += take;
                size -= take;
                if (header_.size() == kLocalHeaderSize && !ReadHeader()) return false;
                continue;
            }
            if (skip_ > 0) {
                const size_t take = static_cast<size_t>(std::min<uint64_t>(size, skip_));
                skip_ -= take;
                data += take;
                size -= take;
                continue;
            }
            if (dataLeft_ == 0) return true;  // the rest belongs to no item
            const size_t take = static_cast<size_t>(std::min<uint64_t>(size, dataLeft_));
            if (!Data(data, take)) return false;
            dataLeft_ -= take;
            data += take;
            size -= take;
        }
        return why_.empty();
    }

    bool Finish() override {
        if (!why_.empty()) return false;
        if (header_.size() < kLocalHeaderSize || skip_ > 0 || dataLeft_ > 0) return Fail("comes short of its record");
        if (item_.method == kDeflated && !inflate_.Finished()) return Fail("does not inflate whole");
        if (!file_.Finish()) return Fail("does not match its size or hash");
        return true;
    }

    std::string Why() const override { return why_; }

private:
    bool Fail(const std::string& what) {
        why_ = "the item " + Quoted(item_.path) + " " + what;
        return false;
    }

    bool ReadHeader() {
        if (Little(header_.data(), 4) != kLocalHeaderSignature) return Fail("has no local header where its record starts");
        if (item_.method != kStored && item_.method != kDeflated) return Fail("is stored by a method not unpacked here");
        skip_ = Little(&header_[26], 2) + uint64_t{Little(&header_[28], 2)};
        dataLeft_ = item_.compressedSize;
        if (!file_.Open()) return Fail("cannot be written");
        return true;
    }

    bool Data(const unsigned char* data, size_t size) {
        if (item_.method == kStored) return file_.Write(data, size) || Fail("is longer than its size, or cannot be written");
        inflate_.GiveInput(data, size);
        for (;;) {
            size_t made = 0;
            if (!inflate_.Inflate(out_.data(), out_.size(), made)) return Fail("does not inflate");
            if (made == 0) break;
            if (!file_.Write(out_.data(), made)) return Fail("is longer than its size, or cannot be written");
        }
        // Input left over once the stream has ended is no part of the item.
        return inflate_.InputTaken() || inflate_.Finished() || Fail("does not inflate");
    }

    const ManifestItem& item_;
    ItemFile file_;
    std::vector<unsigned char> header_;
    uint64_t skip_ = 0;
    uint64_t dataLeft_ = 0;
    RawInflate inflate_;
    std::vector<unsigned char> out_;
    std::string why_;
};

// A patch, gathered whole (it is small), then applied to the installed data.
class PatchItemSink : public IItemSink {
public:
    PatchItemSink(const PlannedItem& planned, const std::string& tree, const std::string& installed, PatchRoom& room)
        : item_(*planned.item), patch_(*planned.patch), tree_(tree), installed_(installed), room_(room) {}

    bool Add(const unsigned char* data, size_t size) override {
        if (size > patch_.length - bytes_.size()) return Fail("is longer than the manifest says");
        bytes_.append(reinterpret_cast<const char*>(data), size);
        return true;
    }

    bool Finish() override {
        if (!why_.empty()) return false;
        ItemHash hash;
        hash.Add(bytes_.data(), bytes_.size());
        if (bytes_.size() != patch_.length || hash.Final() != patch_.hash) return Fail("does not match its hash");
        platform::InputFile old;
        if (!old.Open(installed_) || old.Size() > kMostPatchedSize) return Fail("finds no installed file to apply to");
        const uint64_t need = old.Size() + item_.size;
        room_.Take(need);
        const bool made = Apply(old);
        room_.Give(need);
        return made;
    }

    std::string Why() const override { return why_; }

private:
    bool Fail(const std::string& what) {
        if (why_.empty()) why_ = "the patch of " + Quoted(item_.path) + " " + what;
        return false;
    }

    bool Apply(const platform::InputFile& installed) {
        std::string old(static_cast<size_t>(installed.Size()), '\0');
        for (uint64_t at = 0; at < old.size();) {
            const int64_t got = installed.ReadAt(at, &old[static_cast<size_t>(at)], static_cast<size_t>(old.size() - at));
            if (got <= 0) return Fail("cannot read the installed file");
            at += static_cast<uint64_t>(got);
        }
        // Not hashed again: a file that changed since the plan hashed it makes
        // other data, which the item's own hash then refuses.
        std::string made;
        if (!ApplyPatch(old, bytes_, item_.size, made)) return Fail("does not apply");
        old = std::string();
        ItemFile file(item_, tree_);
        if (!file.Open() || !file.Write(made.data(), made.size())) return Fail("cannot be written");
        if (!file.Finish()) return Fail("does not make its item");
        return true;
    }

    const ManifestItem& item_;
    const ManifestPatch& patch_;
    const std::string tree_;
    const std::string installed_;
    PatchRoom& room_;
    std::string bytes_;
    std::string why_;
};

}  // namespace

void PatchRoom::Take(uint64_t bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    given_.wait(lock, [&] { return taken_ == 0 || taken_ + bytes <= kRoom; });
    taken_ += bytes;
}

void PatchRoom::Give(uint64_t bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        taken_ -= bytes;
    }
    given_.notify_all();
}

bool PlainItemPath(const std::string& path) {
    return !path.empty() && StaysInsideRoot(path) && SanitiseItemName(path) == path &&
           platform::FitsPathLimit(path);
}

std::unique_ptr<IItemSink> RecordSink(const PlannedItem& planned, const std::string& tree) {
    return std::make_unique<RecordItemSink>(planned, tree);
}

std::unique_ptr<IItemSink> PatchSink(const PlannedItem& planned, const std::string& tree, const std::string& installed,
                                     PatchRoom& room) {
    return std::make_unique<PatchItemSink>(planned, tree, installed, room);
}
