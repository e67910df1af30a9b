#pragma once
// What the settings file "Kestrune.ini" beside the updater says about the
// update itself, read as the logger reads its [LOG] section.

#include <string>

// [UPDATE] PUBLIC_KEY: the base64 line of the vendor's minisign.pub, trimmed
// and unquoted; empty when the file, the section or the key is missing.
std::string ReadPublicKey(const std::string& appFolder);

// [UPDATE] RETRIES: how many times a failed request of the update is tried
// again (retry_policy.h), 0 to 3; 3 when the file, the section or the key is
// missing; below 0 counts as 0, above 3 as 3.
int ReadRetries(const std::string& appFolder);
