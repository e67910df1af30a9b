#pragma once
// The test process's environment variables and the time zone that its
// calendar functions use: one file per system behind these calls
// (environment_posix.cpp, environment_win32.cpp).

#include <string>

void SetEnvironment(const std::string& name, const std::string& value);
void UnsetEnvironment(const std::string& name);

// Makes local time follow rule, a TZ value of the POSIX form ("KST-9",
// "CET-1CEST,M3.5.0,M10.5.0/3"), for the run-time library and the system
// alike. Windows' C runtime takes the rule up to its "," (names and
// offsets), and its system zone only at the start of a process: there the
// test may be run again from its start in that zone
// (environment_win32.cpp).
void UseTimeZone(const std::string& rule);
