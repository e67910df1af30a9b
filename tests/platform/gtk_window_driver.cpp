// window_driver.h on GTK under the test's own X display: the user's keys,
// clicks and drags go through the X tools, what is drawn is read from the
// widgets (shown_window.h).

#include "window_driver.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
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
constexpr ShownBox kContents{0, 0, 485, 182};  // dialog 102 in pixels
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

Dialog102 ReadDialog102() {
    const ShownWindow shown = InspectUpdateWindow();
    Dialog102 read = TextsOf(shown);
    read.barFraction = shown.progressFraction;
    return read;
}

// NanumGothic Bold at 12 px inks about 1.3 times as much as its regular face;
// a bold lost on the way to the screen gives about 1.
constexpr double kBoldInkGain = 1.15;

// Bold 12 px, asked for as 굴림체 and drawn with it or with NanumGothic (named
// 나눔고딕 in a Korean locale). The requested weight alone proves nothing:
// every run must be drawn with a face that is bold itself, and the label
// as it draws must carry clearly more ink than its text in the regular weight.
void ExpectBoldFont(const ShownText& text, const std::string& what) {
    EXPECT_EQ(text.requestedFamilies.rfind(u8"굴림체,NanumGothic", 0), 0u)
        << what << ": " << text.requestedFamilies;
    EXPECT_TRUE(text.family == "NanumGothic" || text.family == u8"나눔고딕" ||
                text.family == u8"굴림체")
        << what << ": " << text.family;
    EXPECT_EQ(text.weight, 700) << what;
    EXPECT_GE(text.faceWeight, 700) << what << ": drawn with a face that is not bold";
    EXPECT_GT(text.inkOverRegular, kBoldInkGain) << what << ": drawn no darker than regular";
    EXPECT_EQ(text.pixelSize, 12) << what;
}

void ExpectDialog102Fonts(const char* when) {
    const ShownWindow shown = InspectUpdateWindow();
    ExpectBoldFont(shown.heading, std::string("heading, ") + when);
    ExpectBoldFont(shown.status, std::string("status line, ") + when);
}

// Its name to a window manager without EWMH, and the inside of the window.
void ExpectSystemLook() {
    EXPECT_EQ(RunCommand("xdotool getwindowname " + FindWindow(kTitle)), kTitle);
    ExpectBox(InspectUpdateWindow().contents, kContents, "window");
}

void ExpectWindowGone() { EXPECT_TRUE(InspectUpdateWindow().title.empty()); }

void SaveWindowPicture(const std::string& fileName) { EXPECT_TRUE(SaveScreenshot(FindWindow(kTitle), fileName)); }

// The window drawn into a picture of its own, the bar's box cut out of it:
// the text is a label of its own over the bar.
std::vector<unsigned> DrawnBar() {
    GtkWidget* window = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(item->data)), kTitle) == 0) window = GTK_WIDGET(item->data);
    }
    g_list_free(windows);
    if (window == nullptr) return {};
    const int width = gtk_widget_get_allocated_width(window), height = gtk_widget_get_allocated_height(window);
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> picture(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy);
    {
        std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(picture.get()), cairo_destroy);
        gtk_widget_draw(window, cr.get());
    }
    cairo_surface_flush(picture.get());
    const ShownBox bar = InspectUpdateWindow().progress;
    const unsigned char* data = cairo_image_surface_get_data(picture.get());
    const int stride = cairo_image_surface_get_stride(picture.get());
    std::vector<unsigned> pixels;
    for (int y = bar.y; y < bar.y + bar.height && y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (int x = bar.x; x < bar.x + bar.width && x < width; ++x) pixels.push_back(row[x] & 0xFFFFFF);
    }
    return pixels;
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
