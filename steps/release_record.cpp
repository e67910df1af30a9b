/*
 * Finds out which release a program folder holds and writes the record that tells it. A record
 * counts only if it can be read, parses and names the same program; otherwise the number in the
 * settings file decides.
 */
#include "steps/release_record.h"

#include "log/logger.h"
#include "platform/durable_files.h"
#include "platform/path.h"
#include "platform/profile.h"
#include "sign/release_manifest.h"

InstalledRelease ReadInstalledRelease(const std::string& appFolder, const std::string& program) {
    InstalledRelease installed;
    std::string text, why;
    ReleaseManifest record;
    if (platform::ReadWholeFile(platform::JoinPath(appFolder, kReleaseRecordName), text) &&
        ParseReleaseManifest(text, record, why) && record.program == program) {
        installed.known = true;
        installed.release = record.release;
        installed.from = "the record";
        return installed;
    }
    // The default of -1 keeps an absent key apart from a real release 0: 0 is a known release,
    // while a negative number leaves known false.
    const int floor = platform::GetPrivateProfileInt("UPDATE", "RELEASE", -1, SettingsFile(appFolder));
    if (floor >= 0) {
        installed.known = true;
        installed.release = static_cast<uint64_t>(floor);
        installed.from = "[UPDATE] RELEASE";
    }
    return installed;
}

bool PutReleaseRecord(const std::string& unpackedFolder, const std::string& manifestText) {
    return platform::WriteFileDurably(platform::JoinPath(unpackedFolder, kReleaseRecordName), manifestText);
}
