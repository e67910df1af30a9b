#pragma once
// Menu texts carry their access key the Windows way, "&A"; GTK marks it
// "_A". Pure string rule, so it is tested without a display.

#include <string>

namespace platform {

// "Info(&A)..." -> "Info(_A)...", "R&&D" -> "R&D", "a_b" -> "a__b".
inline std::string MnemonicFromAccessKey(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            out += "__";
        } else if (c == '&' && i + 1 < text.size()) {
            const char key = text[++i];
            if (key != '&') out += '_';
            out += key;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace platform
