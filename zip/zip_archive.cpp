#include "zip/zip_archive.h"

namespace {

ArchiveStream* StreamOf(voidpf stream) { return static_cast<ArchiveStream*>(stream); }

// The file is open before minizip asks for it; its name is not used again.
voidpf OpenStream(voidpf opaque, const void* /*filename*/, int /*mode*/) {
    ArchiveStream* stream = StreamOf(opaque);
    return stream->file->IsOpen() ? stream : nullptr;
}

uLong ReadStream(voidpf /*opaque*/, voidpf stream, void* buffer, uLong size) {
    ArchiveStream* archive = StreamOf(stream);
    const size_t got = archive->file->Read(archive->position, buffer, size);
    archive->position += got;
    return static_cast<uLong>(got);
}

uLong WriteStream(voidpf /*opaque*/, voidpf /*stream*/, const void* /*buffer*/, uLong /*size*/) { return 0; }

ZPOS64_T TellStream(voidpf /*opaque*/, voidpf stream) { return StreamOf(stream)->position; }

long SeekStream(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin) {
    ArchiveStream* archive = StreamOf(stream);
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET: archive->position = offset; return 0;
        case ZLIB_FILEFUNC_SEEK_CUR: archive->position += offset; return 0;
        case ZLIB_FILEFUNC_SEEK_END: archive->position = archive->file->Size() + offset; return 0;
        default: return -1;
    }
}

// The file stays open until the archive closes it.
int CloseStream(voidpf /*opaque*/, voidpf /*stream*/) { return 0; }

int StreamError(voidpf /*opaque*/, voidpf stream) { return StreamOf(stream)->file->Failed() ? 1 : 0; }

}  // namespace

bool ZipArchive::Open(const std::string& path) {
    Close();
    if (!archiveFile_.Open(path)) return false;
    stream_ = ArchiveStream{&archiveFile_, 0};
    zlib_filefunc64_def functions{OpenStream, ReadStream,  WriteStream, TellStream,
                                  SeekStream, CloseStream, StreamError, &stream_};
    file_ = unzOpen2_64(path.c_str(), &functions);
    if (file_ == nullptr) archiveFile_.Close();  // no archive minizip can read
    return file_ != nullptr;
}

void ZipArchive::Close() {
    if (file_ != nullptr) unzClose(file_);
    file_ = nullptr;
    archiveFile_.Close();
    current_ = -1;
    end_ = INT32_MAX;
}

int32_t ZipArchive::ItemCount() const {
    unz_global_info info{};
    if (file_ == nullptr || unzGetGlobalInfo(file_, &info) != UNZ_OK) return 0;
    // The classic format counts in 16 bits; anything larger is no count of ours.
    return info.number_entry > 0x7FFFFFFF ? 0 : static_cast<int32_t>(info.number_entry);
}

// An end record may claim 65535 items for a directory of one: without the
// remembered end, each lookup past the real one would walk the whole
// directory again from item 0 before failing.
bool ZipArchive::MoveTo(int32_t index) {
    if (index >= end_) return false;
    if (current_ < 0 || index < current_) {
        if (unzGoToFirstFile(file_) != UNZ_OK) return EndsAt(0);
        current_ = 0;
    }
    while (current_ < index) {
        if (unzGoToNextFile(file_) != UNZ_OK) return EndsAt(current_ + 1);
        ++current_;
    }
    return true;
}

bool ZipArchive::EndsAt(int32_t index) {
    end_ = index;
    current_ = -1;  // minizip's current item is lost with the failed step
    return false;
}

OpenedItem::OpenedItem(unzFile file)
    : file_(file), open_(unzOpenCurrentFile2(file, nullptr, nullptr, /*raw=*/1) == UNZ_OK) {}

int OpenedItem::Close() {
    if (!open_) return UNZ_OK;
    open_ = false;
    return unzCloseCurrentFile(file_);
}
