// window_driver.h on GTK under the test's own X display: the user's keys,
// clicks and drags go through the X tools, what is drawn is read from the
// widgets (shown_window.h).

#include "window_driver.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "res/resource.h"
#include "shown_window.h"
#include "x_session.h"
#include "x_tools.h"

namespace {

// Once for each test program that drives a window.
const auto* const kSession = ::testing::AddGlobalTestEnvironment(new XSession);

const char* const kTitle = "Kestrune";
const char* const kAboutTitle = u8"VelmoraUpdater 정보";

// Dialog 102 in pixels: dialog units times 7/4 across and 15/8 down.
constexpr ShownBox kProgress{12, 98, 460, 19};
constexpr ShownBox kStatus{12, 126, 460, 43};
constexpr ShownBox kLogo{12, 13, 64, 64};  // the bitmap's own size
constexpr ShownBox kHeading{91, 21, 382, 60};

void ExpectText(const ShownText& shown, const std::string& text, const ShownBox& box) {
    EXPECT_EQ(shown.text, text);
    ExpectBox(shown.box, box, text.c_str());
}

gboolean Activate(gpointer item) {
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
    g_object_unref(item);
    return G_SOURCE_REMOVE;
}

}  // namespace

void ExpectBox(const ShownBox& shown, const ShownBox& expected, const char* what) {
    EXPECT_EQ(shown.x, expected.x) << what;
    EXPECT_EQ(shown.y, expected.y) << what;
    EXPECT_EQ(shown.width, expected.width) << what;
    EXPECT_EQ(shown.height, expected.height) << what;
}

bool UpdateWindowShown() { return !FindWindow(kTitle).empty(); }

bool UpdateWindowOpen() { return InspectUpdateWindow().title == kTitle; }

bool AboutBoxShown() { return !FindWindow(kAboutTitle).empty(); }

const std::vector<Ending>& UserEndings() {
    static const std::vector<Ending> endings = {
        {"Escape", res::IDCANCEL},
        {"Enter", res::IDOK},
        {"KeypadEnter", res::IDOK},
        {"CloseBox", res::IDCANCEL},
    };
    return endings;
}

bool SendEnding(const Ending& ending) {
    const std::string window = FindWindow(kTitle);
    if (window.empty()) return false;
    const std::string name = ending.name;
    if (name == "CloseBox") {
        SendCloseBox(window);
        return true;
    }
    if (!FocusWindow(window)) return false;
    XdoTool(name == "Escape" ? "key Escape" : name == "Enter" ? "key Return" : "key KP_Enter");
    return true;
}

// The context menu's last item, chosen from the loop once this tick is over,
// as a click on it would be.
bool ChooseAboutItem() {
    GtkWidget* item = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* window = windows; window != nullptr && item == nullptr; window = window->next) {
        GList* menus = gtk_menu_get_for_attach_widget(GTK_WIDGET(window->data));  // not ours to free
        if (menus == nullptr) continue;
        GList* items = gtk_container_get_children(GTK_CONTAINER(menus->data));
        if (GList* last = g_list_last(items)) item = GTK_WIDGET(last->data);
        g_list_free(items);
    }
    g_list_free(windows);
    if (item == nullptr) return false;
    g_idle_add(Activate, g_object_ref(item));
    return true;
}

const std::vector<std::string>& AboutBoxCloses() {
    static const std::vector<std::string> ways = {"Button", "Enter", "Escape", "CloseBox"};
    return ways;
}

// The box takes the focus itself: the user's next key or click is for it.
bool CloseAboutBox(const std::string& way) {
    const std::string about = FindWindow(kAboutTitle);
    if (about.empty() || !HasFocus(about)) return false;
    if (way == "Button") {
        XdoTool("mousemove --window " + about + " 242 90 click 1");
    } else if (way == "Enter") {
        XdoTool("key Return");  // the default button
    } else if (way == "Escape") {
        XdoTool("key Escape");
    } else {
        SendCloseBox(about);
    }
    return true;
}

// Dialog 100 in pixels.
void ExpectAboutBoxOverTheWindow() {
    const ShownWindow shown = InspectUpdateWindow();
    EXPECT_EQ(shown.title, kTitle);
    EXPECT_EQ(shown.aboutTitle, kAboutTitle);
    ASSERT_EQ(shown.aboutTexts.size(), 3u);
    ExpectText(shown.aboutTexts[0], u8"VelmoraUpdater, 버전 1.0", {74, 26, 200, 15});
    ExpectText(shown.aboutTexts[1], u8"파일 버전 1.0.0.1", {74, 49, 200, 15});
    ExpectText(shown.aboutTexts[2], u8"확인", {198, 77, 88, 26});
}

void ExpectWindowBackFromTheAboutBox() {
    const ShownWindow shown = InspectUpdateWindow();
    EXPECT_EQ(shown.title, kTitle);
    EXPECT_TRUE(shown.aboutTitle.empty());
    EXPECT_TRUE(FindWindow(kAboutTitle).empty());
}

const std::vector<Resize>& UserResizes() {
    static const std::vector<Resize> resizes = {
        {800, 500, "800x500"},
        {300, 120, "485x182"},  // no smaller than the dialog
        {485, 400, "485x400"},
    };
    return resizes;
}

void ResizeUpdateWindow(int width, int height) {
    XdoTool("windowsize " + FindWindow(kTitle) + " " + std::to_string(width) + " " + std::to_string(height));
}

// The server has the new size at once, the window a moment later: the
// window's size once both agree.
std::string ShownSize() {
    const ShownWindow shown = InspectUpdateWindow();
    const std::string size = std::to_string(shown.contents.width) + "x" + std::to_string(shown.contents.height);
    const std::string server = RunCommand("xdotool getwindowgeometry " + FindWindow(kTitle));
    return server.find(size) != std::string::npos ? size : "the server's " + server + ", the window's " + size;
}

void ExpectDialog102Places() {
    const ShownWindow shown = InspectUpdateWindow();
    ExpectBox(shown.progress, kProgress, "progress bar");
    ExpectBox(shown.status.box, kStatus, "status line");
    ExpectBox(shown.logo, kLogo, "logo");
    ExpectBox(shown.heading.box, kHeading, "heading");
}

// A timeout of 0 ms is due at once.
void WaitUntilTickDue(unsigned) {}

// Each as its close box would: the window's own handler ends its loop.
void CloseModalWindows() {
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        if (gtk_window_get_modal(window) && gtk_widget_get_visible(GTK_WIDGET(window))) {
            gtk_window_close(window);
        }
    }
    g_list_free(windows);
}

std::string WhyNoWindow() { return "it was running already"; }
