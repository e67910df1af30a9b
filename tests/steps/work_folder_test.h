#pragma once
// What the work folder's tests share.

#include <functional>

#include "support/temp_folder.h"

// Step 2 over a tree an earlier run left in app's PatchTemp, after addToTree
// has put more in it: the work folder is there again, empty, and no error shows.
void ExpectLeftoverTreeReplaced(TempFolder& app, const std::function<void()>& addToTree);
