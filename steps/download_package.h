#pragma once
// Step 3: fetch the package named by the version query into the work folder.

#include <cstdint>
#include <string>

#include "sign/package_hash.h"
#include "steps/step_host.h"

// Advances to step 4, unless an exception stops the sequence here or, with a
// PUBLIC_KEY in the job, the package's signature does not hold
// (package_signature.h).
void DownloadPackage(IStepHost& host, std::string packageFolder, std::string packageFile,
                     std::string workFolder);

// Copies whatever the server sends for url into destination; returns the
// number of bytes read, 0 when the connection, the URL or the file fails.
// A package that cannot be stored whole leaves no file (0): a write that
// fails stops the transfer at once, and one whose announced length exceeds
// the free space of the destination's file system never starts.
// A hash, when given, takes the bytes as the file takes them, and learns
// when the file could not keep them.
uint32_t DownloadToFile(const std::string& url, const std::string& destination,
                        PackageHash* hash = nullptr);
