#include "steps/update_settings.h"

#include "log/logger.h"
#include "platform/profile.h"
#include "steps/retry_policy.h"

std::string ReadPublicKey(const std::string& appFolder) {
    // Far longer than any key line, so a cut value can never read as a key.
    char key[1024] = {};
    platform::GetPrivateProfileString("UPDATE", "PUBLIC_KEY", "", key, sizeof key,
                                      SettingsFile(appFolder));
    return key;
}

int ReadRetries(const std::string& appFolder) {
    const int retries = platform::GetPrivateProfileInt("UPDATE", "RETRIES", kDefaultRetries, SettingsFile(appFolder));
    return RetryCount(retries);
}
