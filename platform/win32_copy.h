#pragma once
// The copy of an open file over a target, shared by the two CopyFileOver of
// the Windows file layer.

#include <windows.h>

#include <string>

namespace platform {

// The rest of source (opened for reading) over target, as CopyFileOver tells.
bool CopyOpenFileOver(HANDLE source, const std::string& target);

}  // namespace platform
