#pragma once
// The update window (dialog 102) on GTK 3: picture, two-line heading,
// progress bar and status line, with the About box (dialog 100) behind its
// window menu. It shows what the handler tells it and decides nothing.

#include <memory>
#include <string>
#include <vector>

#include "platform/update_window.h"

namespace platform {

// Opens the window system; false when there is no display. GTK takes its
// own options (--display and the like) out of the command line, so read the
// arguments before.
bool InitWindowSystem(int* argc, char*** argv);

// What a window shows, read back from its widgets (for tests). Boxes are in
// pixels of the window's contents; texts are UTF-8 as displayed.
struct ShownBox {
    int x = 0, y = 0, width = 0, height = 0;
};
struct ShownText {
    std::string text;
    ShownBox box;
    std::string requestedFamilies;  // the font families asked for, in order
    std::string family;             // the face the first glyphs are drawn with
    int weight = 0;                 // 700 is bold; also when a regular face is only emboldened
    int pixelSize = 0;
    int lines = 0;
    int faceWeight = 0;             // the lightest face of all runs, as the face itself is made
    double inkOverRegular = 0;      // ink as drawn over the text's ink in the regular weight
};
struct ShownWindow {
    std::string title;
    ShownBox contents;                // the window's inside, as allocated now
    ShownText heading, status;
    ShownBox progress, logo;
    double progressFraction = 0;
    std::string progressText;         // the bar's own text, "" when it shows none
    std::vector<std::string> menu;    // item labels, "_" before the access key; "" a separator
    bool menuOpen = false;
    std::string aboutTitle;           // empty unless the About box is open
    std::vector<ShownText> aboutTexts;  // its two lines, then its button
};

// Create, attach the handler, run. Every call, the handler's included, is on
// the thread that runs DoModal, but Invoke, which may come from any thread.
class UpdateDialog : public IUpdateWindow {
public:
    UpdateDialog();  // opens nothing yet
    ~UpdateDialog() override;
    UpdateDialog(const UpdateDialog&) = delete;
    UpdateDialog& operator=(const UpdateDialog&) = delete;

    void SetHandler(IDialogHandler* handler);  // not owned; may be null

    // Builds the window, calls the handler's OnInitDialog, shows the window
    // and runs it until it is closed: Enter gives 1 (IDOK); Esc, the close
    // box, the menu's close item or PostClose give 2 (IDCANCEL). Timers
    // still armed then die with the window.
    int DoModal();

    // IUpdateWindow. The texts are CP949; they may be set before DoModal.
    void SetStatusText(const std::string& text) override;
    int GetStatusTextLength() override;
    void SetProgressRange(int low, int high) override;
    void SetProgressPos(int position) override;
    void SetProgressText(const std::string& text) override;
    void SetTimer(unsigned id, unsigned milliseconds) override;
    void KillTimer(unsigned id) override;
    void PostClose() override;
    void RunAboutBox() override;
    void Invoke(std::function<void()> call) override;

    // What the window shows right now; for tests. Empty while it is not open.
    ShownWindow Inspect() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
