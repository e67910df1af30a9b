// minisign itself, run at test time.

#include "support/minisign_tool.h"

#include <cstdlib>
#include <fstream>

namespace {

// True only when minisign exits with 0: timeout ends a run after 20 seconds with a nonzero status,
// and /dev/null leaves a password prompt nothing to read. The arguments pass through the shell, so
// callers put paths and comments in single quotes.
bool Run(const std::string& arguments) {
    const std::string command = "timeout 20 minisign " + arguments + " </dev/null >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

}  // namespace

MinisignKeyPair::MinisignKeyPair(const TempFolder& folder, const std::string& name)
    : name_(name), secret_(folder / (name + ".key")), public_(folder / (name + ".pub")) {
    ok_ = Run("-G -W -p '" + public_ + "' -s '" + secret_ + "'");
    std::ifstream in(public_);
    std::string comment;
    // The .pub file opens with a comment line; the key is the second line.
    std::getline(in, comment);
    std::getline(in, line_);
}

bool MinisignKeyPair::Sign(const std::string& file, const std::string& signatureFile,
                           const std::string& trustedComment, bool legacy) const {
    return Run(std::string("-S") + (legacy ? " -l" : "") + " -s '" + secret_ + "' -m '" + file + "' -x '" +
               signatureFile + "' -t '" + trustedComment + "'");
}
