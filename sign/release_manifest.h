#pragma once
// The release manifest that the vendor's publish writes beside a package and
// signs: which program and release the package is, until when, and what is
// in it. One field a line, "NAME VALUE", in this order:
//
//   velmora release manifest 1
//   program app.sh
//   version 2.0
//   release 7
//   issued 1798000000                  (calendar seconds, UTC)
//   expires 1798604800                 (only with an expiry)
//   package app.sh-2.0.zip LENGTH BLAKE2B-512-HEX
//   item SIZE MODE ATTRIBUTES TIME BLAKE2B-256-HEX OFFSET COMPRESSED METHOD PATH
//   ...
//   patch FILE OFFSET LENGTH BLAKE2B-256-HEX OLD-BLAKE2B-256-HEX ITEM
//   ...
//   end
//
// A line whose name the reader does not know is passed over, so a later
// format may add fields. PATH is the item's name in the zip ("/" between
// names, a folder's ending in "/"); MODE is octal, ATTRIBUTES (Windows')
// hex; OFFSET is that of the item's local header.
//
// A patch line makes the file item number ITEM (0 for the first item line)
// from the data an earlier release had there, whose item hash is OLD-...: a
// zstd frame of LENGTH bytes at OFFSET of FILE, a file in the package's
// folder, whose own hash is the first one. FILE is one name of letters,
// digits, ".", "_" and "-". The item goes by its number, not its path: a
// release of many small files has a patch line for most of them.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sign/package_hash.h"

// Classic zip holds at most 65535 items; an item's line is at most 512
// bytes (a path within the 259 bytes of the path limit), and so is a
// patch's; publish keeps the patch lines within as many bytes as the items'.
// A manifest longer than this is no manifest of a package we can install.
constexpr size_t kMostManifestItems = 65535;
constexpr size_t kManifestLineLimit = 512;
constexpr size_t kManifestLimit = 2 * kMostManifestItems * kManifestLineLimit + 64 * 1024;
constexpr size_t kMostManifestPatches = 4 * kMostManifestItems;

struct ManifestItem {
    std::string path;
    uint64_t size = 0;
    uint32_t mode = 0;
    uint32_t attributes = 0;
    int64_t time = 0;
    ItemDigest hash{};
    uint64_t offset = 0;
    uint64_t compressedSize = 0;
    uint32_t method = 0;
    bool IsFolder() const { return !path.empty() && path.back() == '/'; }
};

struct ManifestPatch {
    std::string file;
    uint64_t offset = 0;
    uint64_t length = 0;
    ItemDigest hash{};     // of the patch's own bytes
    ItemDigest oldHash{};  // of the data it applies to
    size_t item = 0;       // the item it makes: its index in the items
};

struct ReleaseManifest {
    unsigned format = 0;
    std::string program;
    std::string version;
    uint64_t release = 0;
    int64_t issued = 0;
    bool expires = false;
    int64_t expiry = 0;
    std::string packageName;
    uint64_t packageLength = 0;
    PackageDigest packageHash{};
    std::vector<ManifestItem> items;
    std::vector<ManifestPatch> patches;
};

// False, with why, unless text is a whole manifest of this form.
bool ParseReleaseManifest(const std::string& text, ReleaseManifest& manifest, std::string& why);

// Lower-case hex of bytes, as the manifest writes hashes.
std::string HexText(const uint8_t* bytes, size_t size);
