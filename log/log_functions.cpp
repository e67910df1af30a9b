/*
 * Builds the name array from the rows that also make the enum, so both keep one order.
 */
#include "log/log_functions.h"

namespace {

constexpr const char* kNames[] = {VELMORA_LOG_FUNCTIONS(VELMORA_TEXT_OF_ROW)};

}  // namespace

const char* LogFunctionName(LogFunction id) { return TextById(kNames, id, "?"); }
