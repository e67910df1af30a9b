#pragma once
// The codes that OpenZip and every zip handle operation give, each with its
// meaning. Nothing in the update shows them; tests print them by name.

#include <cstdint>

#define VELMORA_ZIP_RESULTS(X)                                                                   \
    X(ZIP_OK, 0x0, "success")                                                                    \
    X(ZIP_ERR_FILE, 0x200, "the archive or an item's output file cannot be opened or named")     \
    X(ZIP_ERR_WRITE, 0x400, "writing item data to the output file failed")                       \
    X(ZIP_ERR_HEADER, 0x700, "the item's directory entry or local header is rejected")           \
    X(ZIP_ERR_READ, 0x800, "the extra field of the item's local header cannot be read in full")  \
    X(ZIP_ERR_PASSWORD, 0x1000, "the item is encrypted and no password is given")                \
    X(ZIP_ERR_ARGS, 0x10000, "no handle, or an item index out of range")                         \
    X(ZIP_ERR_MODE, 0x80000, "the handle is not a reader handle")                                \
    X(ZIP_ERR_INFLATE, 0x5000000, "the item's data cannot be read or decompressed, or is damaged")

enum ZipResult : uint32_t {
#define VELMORA_ZIP_RESULT_CODE(name, value, meaning) name = value,
    VELMORA_ZIP_RESULTS(VELMORA_ZIP_RESULT_CODE)
#undef VELMORA_ZIP_RESULT_CODE
};

// ZIP_ERR_FILE -> "ZIP_ERR_FILE"; "?" for a value outside the list.
const char* ZipResultName(ZipResult result);

// The result of the latest OpenZip or handle operation, process-wide.
extern ZipResult lastUnzipResult;
