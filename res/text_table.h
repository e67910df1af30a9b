#pragma once
// A table of texts kept as one X(id, text) list: the ids become an enum,
// the texts an array in the same order, read by id.

#include <cstddef>

#define VELMORA_ID_OF_ROW(id, text) id,
#define VELMORA_TEXT_OF_ROW(id, text) text,

// rows[id]; fallback for a number that is no row, so a stray cast never
// reads past the table.
template <typename Id, size_t N>
const char* TextById(const char* const (&rows)[N], Id id, const char* fallback) {
    const auto index = static_cast<size_t>(id);
    return index < N ? rows[index] : fallback;
}
