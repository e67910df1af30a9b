#include "zip/zip_archive.h"

#include "platform/file_system.h"

bool ZipArchive::Open(const std::string& path) {
    Close();
    // minizip closes the file again when it refuses it. Its plain stdio access
    // is kept: reads alternate between the directory and the local headers,
    // so a larger stream buffer would mostly be refilled, not reused.
    file_ = unzOpen64(platform::ToSystemPath(path).c_str());
    return file_ != nullptr;
}

void ZipArchive::Close() {
    if (file_ != nullptr) unzClose(file_);
    file_ = nullptr;
    current_ = -1;
}

int32_t ZipArchive::ItemCount() const {
    unz_global_info info{};
    if (file_ == nullptr || unzGetGlobalInfo(file_, &info) != UNZ_OK) return 0;
    // The classic format counts in 16 bits; anything larger is no count of ours.
    return info.number_entry > 0x7FFFFFFF ? 0 : static_cast<int32_t>(info.number_entry);
}

bool ZipArchive::MoveTo(int32_t index) {
    if (current_ < 0 || index < current_) {
        if (unzGoToFirstFile(file_) != UNZ_OK) {
            current_ = -1;
            return false;
        }
        current_ = 0;
    }
    while (current_ < index) {
        if (unzGoToNextFile(file_) != UNZ_OK) {
            current_ = -1;
            return false;
        }
        ++current_;
    }
    return true;
}

OpenedItem::OpenedItem(unzFile file, bool raw)
    : file_(file), open_(unzOpenCurrentFile2(file, nullptr, nullptr, raw ? 1 : 0) == UNZ_OK) {}

int OpenedItem::Close() {
    if (!open_) return UNZ_OK;
    open_ = false;
    return unzCloseCurrentFile(file_);
}
