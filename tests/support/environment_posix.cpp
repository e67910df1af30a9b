// Environment and time zone on POSIX.

#include "support/environment.h"

#include <cstdlib>
#include <ctime>

// Wraps setenv and unsetenv; a variable already set is overwritten.
void SetEnvironment(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }

void UnsetEnvironment(const std::string& name) { unsetenv(name.c_str()); }

void UseTimeZone(const std::string& rule) {
    setenv("TZ", rule.c_str(), 1);
    // Needed because localtime_r need not reread TZ itself.
    tzset();
}
