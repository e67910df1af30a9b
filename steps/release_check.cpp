/*
 * Decides in two stages whether a package is the signed release meant for this job. ReleaseHolds
 * comes first: it fetches the manifest, verifies the signature over its text, and only then parses
 * it and compares it with the job and the installed release. What passes is stored in the job's
 * release, which the later checks take as their measure. PackageMismatch and UnpackedTreeMismatch
 * compare the archive and the unpacked tree with that manifest; they return the failed check as
 * text and leave removal and refusal to the caller.
 */
#include "steps/release_check.h"

#include <algorithm>
#include <map>

#include "log/log_functions.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "delta/patch_apply.h"
#include "sign/release_manifest.h"
#include "steps/package_signature.h"
#include "steps/release_record.h"
#include "steps/item_hashes.h"
#include "steps/small_file_fetch.h"

namespace {

const char* const kFunction = LogFunctionName(LogFunction::DownloadPackage);

// The result is always false, so a failed check can report itself and end its function in one
// return statement.
bool Refuse(IStepHost& host, const std::string& check) {
    RefuseRelease(host, check);
    return false;
}

std::string Quoted(const std::string& text) { return "\"" + OneLine(text, 200) + "\""; }

// The checks of a manifest whose signature holds, in the order of the threats they meet.
bool ManifestFits(IStepHost& host, const ReleaseManifest& manifest, const InstalledRelease& installed,
                  const std::string& packageFile) {
    const UpdateJob& job = host.Job();
    if (manifest.program != job.targetProgram) {
        return Refuse(host, "the release is of the program " + Quoted(manifest.program) + ", not of " +
                                Quoted(job.targetProgram));
    }
    // An equal release passes, so the installed one can be installed again: with 12 installed, 12
    // and 13 go on and 11 is refused. With no installed release known there is nothing to compare
    // and any number passes.
    if (installed.known && manifest.release < installed.release) {
        return Refuse(host, "release " + std::to_string(manifest.release) + " is older than the installed release " +
                                std::to_string(installed.release) + " (" + installed.from + ")");
    }
    const int64_t now = platform::CurrentTime();
    // A manifest without an expiry skips this check. The difference is taken only once now is past
    // the expiry, and the limit itself still passes: 86400 seconds late is accepted, 86401 is
    // refused.
    if (manifest.expires && now > manifest.expiry && now - manifest.expiry > kExpiryAllowanceSeconds) {
        return Refuse(host, "the release manifest expired at " + std::to_string(manifest.expiry) +
                                ", more than 24 h before now, " + std::to_string(now));
    }
    // The signature proves who made the manifest, not which package it stands beside. Comparing
    // the names keeps a validly signed manifest of another package from being accepted here.
    if (manifest.packageName != packageFile) {
        return Refuse(host, "the release manifest names the package " + Quoted(manifest.packageName) +
                                ", the version reply " + Quoted(packageFile));
    }
    return true;
}

std::string ReleaseLine(const ReleaseManifest& manifest, const InstalledRelease& installed) {
    const std::string line = "release : " + OneLine(manifest.program) + " " + OneLine(manifest.version) +
                             ", release " + std::to_string(manifest.release);
    if (!installed.known) return line + "; no installed release is known, any release is taken";
    return line + ", installed release " + std::to_string(installed.release) + " (" + installed.from + ")";
}

}  // namespace

std::string ManifestUrl(const std::string& packageUrl) { return packageUrl + ".manifest"; }

void RefuseRelease(IStepHost& host, const std::string& check) { RefuseSigned(host, "release refused : " + check); }

namespace {

// The manifest as publish compresses it beside the plain one (a third of the
// bytes, fetched by every signed update), where the site has it: a reply
// other than 200 (an older site: 404; a store: 403) or a frame that does not
// decode leaves the plain manifest. What the signature covers is the text.
SmallFetch FetchManifest(IStepHost& host, const std::string& url, std::string& text, std::string& detail) {
    std::string compressed;
    const SmallFetch got = FetchSmallFile(host, kFunction, url + ".zst", kManifestLimit, compressed, detail);
    // Missing covers both an HTTP refusal and a network failure, and only the first 14 characters
    // of detail tell them apart, so this literal must match the wording FetchOnce uses. " (HTTP
    // status 404)" goes on to the plain manifest; " (network error 12029)" ends the fetch, its
    // retries already spent.
    const bool noReply = got == SmallFetch::Missing && detail.compare(0, 14, " (HTTP status ") != 0;
    if (got == SmallFetch::Stopped || noReply) return got;
    if (got == SmallFetch::Whole && DecompressFrame(compressed, kManifestLimit, text)) return SmallFetch::Whole;
    // A compressed file over the limit also ends up here. FetchSmallFile clears text and detail
    // before each try, so nothing from a failed decode mixes with the plain manifest.
    return FetchSmallFile(host, kFunction, url, kManifestLimit, text, detail);
}

}  // namespace

bool ReleaseHolds(IStepHost& host, const std::vector<MinisignPublicKey>& keys, const std::string& packageUrl,
                  const std::string& packageFile) {
    const std::string url = ManifestUrl(packageUrl);
    std::string text, detail;
    switch (FetchManifest(host, url, text, detail)) {
    case SmallFetch::Whole:
        break;
    case SmallFetch::Missing:
        return Refuse(host, "no release manifest" + detail);
    case SmallFetch::TooLarge:
        return Refuse(host, "the release manifest is larger than " + std::to_string(kManifestLimit) + " bytes");
    case SmallFetch::Stopped:
        // A stop is the user's wish and not a failed check, so it returns without showing or
        // logging a refusal.
        return false;
    }
    // The hash is taken over the decompressed text, so one signature serves both the compressed
    // and the plain form.
    PackageHash hash;
    hash.Add(text.data(), text.size());
    const SignatureFinding signature = FindSignature(host, keys, url + ".minisig", hash.Final(), true);
    // This must come before the test of holds: a signature fetch cut short by a stop would
    // otherwise be reported as a bad signature.
    if (signature.stopped || host.StopRequested()) return false;
    if (!signature.holds) return Refuse(host, "the release manifest's signature: " + signature.line);
    // The release is built apart from the job and handed over only after the last check, so a
    // refused manifest never reaches the job's release.
    auto release = std::make_shared<SignedRelease>();
    std::string why;
    if (!ParseReleaseManifest(text, release->manifest, why)) return Refuse(host, "the release manifest is " + why);
    const InstalledRelease installed = ReadInstalledRelease(host.Job().appFolder, host.Job().targetProgram);
    if (!ManifestFits(host, release->manifest, installed, packageFile)) return false;
    host.Log().write(kFunction, __LINE__, LOG_INFO, ReleaseLine(release->manifest, installed).c_str());
    // The text is moved only now because parsing needed it. It is kept exactly as signed, beside
    // its parsed form.
    release->text = std::move(text);
    host.Job().release = std::move(release);
    return true;
}

std::string PackageMismatch(const ReleaseManifest& manifest, uint64_t length, const PackageDigest& digest) {
    // The length goes first because it gives the plainer message; a cut-off package is reported by
    // its byte counts instead of by two hashes.
    if (length != manifest.packageLength) {
        return "the package is " + std::to_string(length) + " bytes, the release manifest says " +
               std::to_string(manifest.packageLength);
    }
    if (digest != manifest.packageHash) {
        return "the package's hash is " + HexText(digest.data(), digest.size()) + ", the release manifest says " +
               HexText(manifest.packageHash.data(), manifest.packageHash.size());
    }
    return "";
}

namespace {

// A file of the unpacked tree and the item it should be.
struct Unpacked {
    std::string path;
    // Points into the manifest's own items, so the manifest must outlive this struct.
    const ManifestItem* item;
};

// The tree's files and folders below folder, by their names in the zip
// ("/" between names, a folder's ending in "/"); false when a folder cannot be read.
bool ListTree(platform::FolderListing& listing, const std::string& folder, const std::string& prefix,
              std::vector<std::string>& names) {
    platform::FolderEntry entry;
    while (listing.Next(entry)) {
        if (platform::IsDots(entry.name)) continue;
        const std::string name = prefix + entry.name;
        if (!entry.isFolder) {
            names.push_back(name);
            continue;
        }
        // The folder is listed itself, before its contents, so that the caller can check it like
        // any other item: a file b.txt in folder a gives "a/" and then "a/b.txt".
        names.push_back(name + "/");
        platform::FolderListing sub;
        // One unreadable folder fails the whole listing. A partial list could hide a file that the
        // manifest does not have.
        if (!sub.OpenSubFolder(listing, entry.name) ||
            !ListTree(sub, platform::JoinPath(folder, entry.name), name + "/", names)) {
            return false;
        }
    }
    return true;
}

// The first of files whose data is not its item's, hashed on all cores; "" when none.
std::string FirstMismatch(const std::string& folder, const std::vector<Unpacked>& files) {
    std::vector<std::string> paths;
    for (const Unpacked& file : files) paths.push_back(platform::JoinPath(folder, file.path));
    // The digests are matched to the files by position, so paths must keep the order of files.
    const std::vector<std::optional<ItemDigest>> digests = HashFiles(paths);
    for (size_t at = 0; at < files.size(); ++at) {
        // An empty digest, for a file that gave none, counts as a mismatch just as a different one
        // does.
        if (!digests[at] || *digests[at] != files[at].item->hash) return files[at].path;
    }
    return "";
}

}  // namespace

std::string UnpackedTreeMismatch(const ReleaseManifest& manifest, const std::string& folder) {
    std::map<std::string, const ManifestItem*> items;
    // The map holds pointers into manifest.items and is sorted by path, which the prefix search
    // below relies on. If a path occurs twice, emplace keeps the first item.
    for (const ManifestItem& item : manifest.items) items.emplace(item.path, &item);
    std::vector<std::string> names;
    platform::FolderListing listing;
    if (!listing.OpenTree(folder) || !ListTree(listing, folder, "", names)) return "the unpacked package cannot be read";
    std::vector<Unpacked> files;
    size_t seen = 0;
    for (const std::string& name : names) {
        const auto found = items.find(name);
        if (found == items.end()) {
            // A folder that the zip does not list stands above items it does.
            const auto below = items.lower_bound(name);
            // Items below a folder sort right after the folder's name, so the first entry not less
            // than it settles the question. With only "a/b.txt" in the manifest, "a/" finds that
            // entry and is allowed, while an empty folder "c/" finds no entry starting with "c/"
            // and is refused.
            const bool above = name.back() == '/' && below != items.end() && below->first.compare(0, name.size(), name) == 0;
            if (!above) return "the package holds " + Quoted(name) + ", which the release manifest does not list";
            continue;
        }
        ++seen;
        // A matching name is not enough: the item's kind must also agree with the trailing slash
        // that ListTree gives to folders.
        if (found->second->IsFolder() != (name.back() == '/')) {
            return "the package's " + Quoted(name) + " is not the release manifest's item";
        }
        if (!found->second->IsFolder()) files.push_back({name, found->second});
    }
    // Names in the tree are distinct, so equal counts mean that each item was met. The slower
    // search runs only when one is absent, to name the first such item in manifest order.
    if (seen != items.size()) {
        for (const ManifestItem& item : manifest.items) {
            if (std::find(names.begin(), names.end(), item.path) == names.end()) {
                return "the release manifest's item " + Quoted(item.path) + " is not in the package";
            }
        }
    }
    // Hashing reads every file in full, so it waits until the cheaper comparison of names has
    // passed. Folders have no data and were left out of files.
    const std::string mismatch = FirstMismatch(folder, files);
    if (!mismatch.empty()) {
        return "the package's item " + Quoted(mismatch) + " differs from the release manifest's size or hash";
    }
    return "";
}
