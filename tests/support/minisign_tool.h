#pragma once
// Keys and signatures of the real minisign for a test. Where minisign runs
// beside the tests, it makes them at test time in the test's own folder,
// every call bounded (a minisign that waits for a password fails the test
// instead of hanging it): minisign_tool_posix.cpp. Where it does not
// (Windows), they are minisign's files made on the build machine at build
// time (make_minisign_fixtures.py), for the keys and package bytes that the
// tests sign: minisign_tool_win32.cpp.

#include <string>

#include "support/temp_folder.h"

class MinisignKeyPair {
public:
    // A key pair without a password, as "minisign -G -W" makes it.
    explicit MinisignKeyPair(const TempFolder& folder, const std::string& name = "key");

    bool ok() const { return ok_; }
    // The base64 line of minisign.pub, as PUBLIC_KEY holds it.
    const std::string& publicKeyLine() const { return line_; }

    // Signs file into signatureFile; legacy makes the non-prehashed "Ed" form.
    bool Sign(const std::string& file, const std::string& signatureFile, const std::string& trustedComment,
              bool legacy = false) const;

private:
    std::string name_;
    std::string secret_;
    std::string public_;
    std::string line_;
    bool ok_ = false;
};
