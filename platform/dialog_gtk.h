#pragma once
// Pieces both GTK dialogs share: text conversion, dialog units, the fonts,
// the built-in pictures and a modal loop. Internal to the window layer.

#include <gtk/gtk.h>

#include <string>

#include "platform/update_dialog.h"

namespace platform {

// Dialog units to pixels. Both dialogs are laid out for "MS Shell Dlg" at
// 9 points; at 96 DPI the dialog base units of that font are 7 pixels (mean
// character width) by 15 pixels (character height). A horizontal unit is a
// quarter of the first, a vertical one an eighth of the second, rounded to
// the nearest pixel as Windows does (MulDiv).
constexpr int kDialogBaseUnitX = 7;
constexpr int kDialogBaseUnitY = 15;
constexpr int DuToPixelsX(int units) { return (units * kDialogBaseUnitX + 2) / 4; }
constexpr int DuToPixelsY(int units) { return (units * kDialogBaseUnitY + 4) / 8; }

struct DuRect {
    int x, y, width, height;
};

// Puts the widget at its dialog-unit place; it keeps that place and size
// whatever the window's size. A negative size keeps the widget's own.
void PlaceWidget(GtkFixed* fixed, GtkWidget* widget, DuRect rect);

// CP949 bytes to UTF-8 for display; bytes that are no CP949 show as U+FFFD.
std::string Utf8FromCp949(const std::string& text);

// Style classes of our style sheet (see dialog_gtk.cpp).
constexpr const char kClassDialog[] = "velmora-dialog";  // the dialog font
constexpr const char kClassStatus[] = "velmora-status";  // bold 12 px status font
constexpr const char kClassProgress[] = "velmora-progress";
constexpr const char kClassProgressText[] = "velmora-progress-text";  // the text over the bar
constexpr const char kClassButton[] = "velmora-button";

// Our style sheet on the default screen while an object of this lives.
class StyleSheet {
public:
    StyleSheet();
    ~StyleSheet();
    StyleSheet(const StyleSheet&) = delete;
    StyleSheet& operator=(const StyleSheet&) = delete;

private:
    GtkCssProvider* provider_;
};

// A picture of the built-in resource bundle; null (and a warning) if missing.
// The caller owns the reference.
GdkPixbuf* LoadPicture(const char* path);

// Runs a main loop until End; GLib timeouts keep firing inside it.
class ModalLoop {
public:
    int Run();
    void End(int result);
    // End was called and the loop has yet to return.
    bool Ending() const { return loop_ != nullptr && !g_main_loop_is_running(loop_); }

private:
    GMainLoop* loop_ = nullptr;
    int result_ = 0;
};

// What a label shows and with which font it is drawn.
ShownText ReadShownText(GtkWidget* label);
ShownBox ReadShownBox(GtkWidget* widget);

// Dialog 100 over the given window. Exists only while Run runs.
class AboutBox {
public:
    explicit AboutBox(GtkWindow* parent);
    ~AboutBox();
    AboutBox(const AboutBox&) = delete;
    AboutBox& operator=(const AboutBox&) = delete;

    int Run();  // until its button, Enter, Esc or its close box
    void Inspect(ShownWindow& shown) const;

private:
    GtkWidget* window_;
    GtkWidget* name_;
    GtkWidget* detail_;
    GtkWidget* button_;
    ModalLoop loop_;
};

}  // namespace platform
