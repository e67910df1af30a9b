#include "steps/update_settings.h"

#include "platform/profile.h"

std::string ReadPublicKey(const std::string& appFolder) {
    // Far longer than any key line, so a cut value can never read as a key.
    char key[1024] = {};
    platform::GetPrivateProfileString("UPDATE", "PUBLIC_KEY", "", key, sizeof key,
                                      appFolder + "\\Kestrune.ini");
    return key;
}
