/*
 * Copies out what lies before each match, then searches on just behind it.
 */
#include "app/split_by_string.h"

std::vector<std::string> SplitByString(const std::string& text, const std::string& separator) {
    std::vector<std::string> pieces;
    if (separator.empty()) {
        pieces.push_back(text);  // nothing to cut at; never loop on it
        return pieces;
    }
    size_t start = 0;
    for (size_t hit = text.find(separator); hit != std::string::npos;
         hit = text.find(separator, start)) {
        pieces.push_back(text.substr(start, hit - start));
        start = hit + separator.size();
    }
    // Runs without a match too; after a match at the very end it adds an empty piece.
    pieces.push_back(text.substr(start));
    return pieces;
}
