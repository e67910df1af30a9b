#pragma once
// The ids and texts of the two dialogs (CP949 in memory), and where the
// pictures are in the built-in GResource bundle (velmora.gresource.xml).
// The numbers of the Windows resources are the #defines of resource_ids.h.

#include "res/resource_ids.h"

namespace res {

constexpr unsigned IDM_ABOUTBOX = 16;   // window-menu command of the About item
constexpr int IDOK = 1;                 // Enter, and the About box's button
constexpr int IDCANCEL = 2;             // Esc, the close box, a posted close

// Dialog 102
constexpr const char TEXT_UPDATE_CAPTION[] = "Kestrune";
constexpr const char TEXT_STATUS_INITIAL[] = "Static";
constexpr const char TEXT_HEADING[] =
    "설치된 프로그램을 최신 버전으로 업데이트 중입니다.\n"
    "잠시만 기다려 주십시오.";

// Dialog 100
constexpr const char TEXT_ABOUT_CAPTION[] = "VelmoraUpdater 정보";
constexpr const char TEXT_ABOUT_NAME[] = "VelmoraUpdater, 버전 1.0";
constexpr const char TEXT_ABOUT_DETAIL[] = "파일 버전 1.0.0.1";
constexpr const char TEXT_ABOUT_OK[] = "확인";

// String 101; "&" marks the access key.
constexpr const char TEXT_ABOUT_MENU[] = "VelmoraUpdater 정보(&A)...";

// Window menu: the system's close command, then string 101 after a separator.
constexpr const char TEXT_MENU_CLOSE[] = "닫기(&C)";

// GResource paths: icon 128 as one PNG per size, bitmap 130.
constexpr const char* RESOURCE_ICONS[] = {
    "/velmora/updater/icon_16.png", "/velmora/updater/icon_24.png",
    "/velmora/updater/icon_32.png", "/velmora/updater/icon_48.png",
    "/velmora/updater/icon_256.png"};
constexpr const char RESOURCE_ICON_ABOUT[] = "/velmora/updater/icon_32.png";
constexpr const char RESOURCE_LOGO[] = "/velmora/updater/logo.png";

}  // namespace res
