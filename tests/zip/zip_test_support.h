#pragma once
// Shared by the zip reader's tests: result printing, deflate, a fixture with
// a real folder, a fixed time zone and an archive opened from it.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/environment.h"
#include "support/file_facts.h"
#include "support/temp_folder.h"
#include "support/zip_builder.h"
#include "zip/zip_reader.h"

inline void PrintTo(ZipResult result, std::ostream* out) { *out << ZipResultName(result); }

// Raw deflate data, as a zip item stores it.
inline std::string RawDeflate(const std::string& content) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string packed(deflateBound(&stream, content.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return packed;
}

// One item of a table of cases and what it gives.
struct ItemRow {
    const char* what;
    TestZipItem item;
    ZipResult result;
};

inline void PrintTo(const ItemRow& row, std::ostream* out) { *out << row.what; }

inline TestZipItem DeflatedItem(const std::string& name, const std::string& content) {
    TestZipItem item{name, content};
    item.method = 8;
    item.packed = RawDeflate(content);
    return item;
}

inline TestZipItem FolderItem(const std::string& name) {
    TestZipItem item{name, ""};
    item.externalAttributes = ZIP_ATTR_FOLDER;
    return item;
}

inline FILETIME FileTimeOf(int64_t unixSeconds) {
    return static_cast<FILETIME>((unixSeconds + 11644473600) * 10000000);
}

// A folder with the archive in it and items written to out/ below it, in
// Korea's time zone (UTC+9 all year), so DOS times convert predictably.
class ZipTest : public testing::Test {
protected:
    void SetUp() override { UseTimeZone("KST-9"); }
    void TearDown() override {
        if (handle_ != nullptr) CloseZip(handle_);
    }

    // Writes the archive and opens it with out/ as base folder.
    ZipHandle* Open(const std::vector<TestZipItem>& items) {
        WriteZip(ArchivePath(), items);
        handle_ = OpenZip(ArchivePath());
        if (handle_ != nullptr) SetZipBaseFolder(handle_, folder_ / "out");
        return handle_;
    }
    std::string ArchivePath() const { return folder_ / "test.zip"; }
    std::string Out(const std::string& relative) const { return "out/" + relative; }

    TempFolder folder_;
    ZipHandle* handle_ = nullptr;
};
