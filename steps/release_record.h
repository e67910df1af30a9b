#pragma once
// Which release the program folder holds: the signed release manifest of the
// release installed last, kept in the program folder. The install puts it in
// place as one more file of the unpacked tree, so that its journal carries
// the record with the files: a crash leaves the old record with the old
// tree, or the new record with the new one.

#include <cstdint>
#include <string>

// In the program folder; the release manifest's own form.
constexpr char kReleaseRecordName[] = "VelmoraUpdater.release";

struct InstalledRelease {
    bool known = false;
    uint64_t release = 0;
    std::string from;  // "the record", "[UPDATE] RELEASE"
};

// The release of program installed in appFolder: the record's, else
// Kestrune.ini's [UPDATE] RELEASE (which the vendor's installer writes),
// else none known. A record of another program, or one that does not
// read, counts as none.
InstalledRelease ReadInstalledRelease(const std::string& appFolder, const std::string& program);

// The record of the release whose manifest is manifestText, into the
// unpacked tree at unpackedFolder; false when it cannot be written.
bool PutReleaseRecord(const std::string& unpackedFolder, const std::string& manifestText);
