#pragma once
// The release manifest of a package as the step tests publish it (and
// make_minisign_fixtures.py signs it for Windows, byte for byte): program
// app.sh, version 2.0, release 1, issued at a fixed time, no items.

#include <string>

#include "sign/package_hash.h"
#include "sign/release_manifest.h"

inline std::string TestReleaseManifest(const std::string& package, const std::string& name = "p.zip",
                                       const std::string& program = "app.sh", unsigned release = 1) {
    PackageHash hash;
    hash.Add(package.data(), package.size());
    const PackageDigest digest = hash.Final();
    return "velmora release manifest 1\nprogram " + program + "\nversion 2.0\nrelease " + std::to_string(release) +
           "\nissued 1700000000\npackage " + name + " " + std::to_string(package.size()) + " " +
           HexText(digest.data(), digest.size()) + "\nend\n";
}
