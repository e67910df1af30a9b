#pragma once
// The release manifest of a package as the step tests publish it (and
// make_minisign_fixtures.py signs it for Windows, byte for byte): program
// app.sh, version 2.0, release 1, issued at a fixed time, no items.

#include <deque>
#include <string>

#include "sign/package_hash.h"
#include "sign/release_manifest.h"
#include "support/fake_http.h"
#include "support/minisign_tool.h"
#include "support/temp_folder.h"

inline std::string TestReleaseManifest(const std::string& package, const std::string& name = "p.zip",
                                       const std::string& program = "app.sh", unsigned release = 1) {
    PackageHash hash;
    hash.Add(package.data(), package.size());
    const PackageDigest digest = hash.Final();
    return "velmora release manifest 1\nprogram " + program + "\nversion 2.0\nrelease " + std::to_string(release) +
           "\nissued 1700000000\npackage " + name + " " + std::to_string(package.size()) + " " +
           HexText(digest.data(), digest.size()) + "\nend\n";
}

// The release manifest of package and its signature by signer, made in folder.
struct TestRelease {
    bool ok = false;
    std::string manifest;
    std::string signature;
};

inline TestRelease SignTestRelease(const MinisignKeyPair& signer, const TempFolder& folder,
                                   const std::string& package) {
    TestRelease release;
    release.manifest = TestReleaseManifest(package);
    folder.Write("p.zip.manifest", release.manifest);
    release.ok = signer.Sign(folder / "p.zip.manifest", folder / "p.zip.manifest.minisig", "app.sh 2.0");
    release.signature = folder.Read("p.zip.manifest.minisig");
    return release;
}

// A scripted server's replies: the release manifest and its signature first.
inline std::deque<FakeReply> AfterRelease(const TestRelease& release, std::deque<FakeReply> replies) {
    // A site without the compressed manifest: the plain one after its 404.
    replies.insert(replies.begin(),
                   {Reply(404, "<html>404</html>"), Reply(200, release.manifest), Reply(200, release.signature)});
    return replies;
}
