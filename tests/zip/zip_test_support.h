#pragma once
// Shared by the zip reader's tests: result printing, deflate, a fixture with
// a real folder, a fixed time zone and an archive opened from it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdlib>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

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

// Seconds since 1970 of a UTC calendar time.
inline int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second) {
    struct tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return static_cast<int64_t>(timegm(&fields));
}

inline FILETIME FileTimeOf(int64_t unixSeconds) {
    return static_cast<FILETIME>((unixSeconds + 11644473600) * 10000000);
}

// A folder with the archive in it and items written to out/ below it, in
// Korea's time zone (UTC+9 all year), so DOS times convert predictably.
class ZipTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "KST-9", 1);
        tzset();
    }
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

    static mode_t ModeOf(const std::string& path) {
        struct stat info {};
        return lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
    }

    TempFolder folder_;
    ZipHandle* handle_ = nullptr;
};
