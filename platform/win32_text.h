#pragma once
// Narrow text of the ANSI code page and the UTF-16 of Windows' wide calls.
// The file layer's paths come in as the former and go to the system as the
// latter; the names the system gives back go the other way.

#include <string>

namespace platform {

// path -> UTF-16 with "\" for every separator; false when its bytes are no
// text of the ANSI code page, so that no other name is ever asked for.
bool WidePath(const std::string& path, std::wstring& wide);

// UTF-16 -> ANSI code page. A character that the code page cannot spell
// becomes "?", which no file name holds, and the result is false; nothing is
// replaced by a look-alike (L"\xFF21" stays "?", never "A").
bool AnsiText(const std::wstring& wide, std::string& text);

}  // namespace platform
