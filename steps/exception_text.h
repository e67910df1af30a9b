#pragma once
// What a step shows of an exception that stopped it: its message, cut to
// what the 1024-byte message buffer of the window's reporting holds.

#include <cstring>
#include <exception>
#include <string>

inline std::string ExceptionText(const std::exception& exception) {
    constexpr size_t kMessageLimit = 1023;
    const char* message = exception.what();
    return std::string(message, strnlen(message, kMessageLimit));
}
