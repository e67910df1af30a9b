/*
 * Looks up a network error code in one constant table and answers with its name, its text or
 * whether it may pass. The three public functions share Find, and each turns a missing row into
 * its own fallback.
 */
#include "platform/network_errors.h"

namespace platform {
namespace {

struct NetworkErrorRow {
    uint32_t code;
    const char* name;
    const char* text;
    bool passes;
};

// Expanded from the list that also makes the enum, so the two cannot drift apart.
constexpr NetworkErrorRow kRows[] = {
#define VELMORA_NETWORK_ERROR_ROW(name, code, text, passes) {code, #name, text, passes},
    VELMORA_NETWORK_ERRORS(VELMORA_NETWORK_ERROR_ROW)
#undef VELMORA_NETWORK_ERROR_ROW
};

const NetworkErrorRow* Find(uint32_t code) {
    for (const NetworkErrorRow& row : kRows) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

}  // namespace

const char* NetworkErrorName(uint32_t code) {
    const NetworkErrorRow* row = Find(code);
    return row != nullptr ? row->name : "?";
}

const char* NetworkErrorText(uint32_t code) {
    const NetworkErrorRow* row = Find(code);
    return row != nullptr ? row->text : nullptr;
}

bool NetworkErrorCanPass(uint32_t code) {
    const NetworkErrorRow* row = Find(code);
    return row != nullptr && row->passes;
}

}  // namespace platform
