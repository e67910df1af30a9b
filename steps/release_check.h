#pragma once
// With a PUBLIC_KEY, what makes a package the vendor's release for this
// program folder, and no other: the release manifest beside the package
// (PACKAGE.manifest, signed as PACKAGE.manifest.minisig), checked before a
// byte of the package is fetched; then the package and its items against
// it. Each refusal shows Text::SignatureNotVerified and logs one line,
// "release refused : " and the check with both its values, once what was
// downloaded is gone.

#include <cstdint>
#include <string>
#include <vector>

#include "sign/minisign_format.h"
#include "sign/package_hash.h"
#include "sign/release_manifest.h"
#include "steps/step_host.h"

// A manifest's expiry may lie this far in the past: clocks are off by hours.
constexpr int64_t kExpiryAllowanceSeconds = 24 * 60 * 60;

// Fetches the manifest of the package at packageUrl and its signature, and
// checks: a signature by one of keys, this job's program, a release no
// older than the one installed, not expired, the package the version reply
// named (packageFile). True, with the release in the job and one line
// logged, when it all holds.
bool ReleaseHolds(IStepHost& host, const std::vector<MinisignPublicKey>& keys, const std::string& packageUrl,
                  const std::string& packageFile);

// The package as kept, against the release: its length and hash. "" when
// it is the release's, else the check that failed, for the refusal's line.
std::string PackageMismatch(const ReleaseManifest& manifest, uint64_t length, const PackageDigest& digest);

// The unpacked tree at folder, against the release: every file an item of
// it with the item's size and hash, every item there, nothing more. "" or
// the check that failed.
std::string UnpackedTreeMismatch(const ReleaseManifest& manifest, const std::string& folder);

// What is refused is removed first: then the signature's text is shown and
// "release refused : " + check logged.
void RefuseRelease(IStepHost& host, const std::string& check);

// The URLs beside a package's.
std::string ManifestUrl(const std::string& packageUrl);
