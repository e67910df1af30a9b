#pragma once
// Step 3: fetch the package named by the version query into the work folder.

#include <cstdint>
#include <string>

#include "steps/step_host.h"

// Always advances to step 4, unless an exception stops the sequence here.
void DownloadPackage(IStepHost& host, std::string packageFolder, std::string packageFile,
                     std::string workFolder);

// Copies whatever the server sends for url into destination; returns the
// number of bytes read, 0 when the connection, the URL or the file fails.
// A package that cannot be stored whole leaves no file (0): a write that
// fails stops the transfer at once, and one whose announced length exceeds
// the free space of the destination's file system never starts.
uint32_t DownloadToFile(const std::string& url, const std::string& destination);
