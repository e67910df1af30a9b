#pragma once
// The ids of the two dialogs, and where the pictures are in the built-in
// GResource bundle (velmora.gresource.xml). The numbers of the Windows
// resources are the #defines of resource_ids.h; the texts are window_texts.h's.

#include "res/resource_ids.h"

namespace res {

constexpr unsigned IDM_ABOUTBOX = 16;   // window-menu command of the About item
constexpr int IDOK = 1;                 // Enter, and the About box's button
constexpr int IDCANCEL = 2;             // Esc, the close box, a posted close

// GResource paths: icon 128 as one PNG per size, bitmap 130.
constexpr const char* RESOURCE_ICONS[] = {
    "/velmora/updater/icon_16.png", "/velmora/updater/icon_24.png",
    "/velmora/updater/icon_32.png", "/velmora/updater/icon_48.png",
    "/velmora/updater/icon_256.png"};
constexpr const char RESOURCE_ICON_ABOUT[] = "/velmora/updater/icon_32.png";
constexpr const char RESOURCE_LOGO[] = "/velmora/updater/logo.png";

}  // namespace res
