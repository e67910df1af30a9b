#pragma once
// The About box (dialog 100) on GTK 3. Internal to the window layer.

#include <gtk/gtk.h>

#include "platform/gtk_window_parts.h"

namespace platform {

// Dialog 100 over the given window. Exists only while Run runs.
class GtkAboutBox {
public:
    explicit GtkAboutBox(GtkWindow* parent);
    ~GtkAboutBox();
    GtkAboutBox(const GtkAboutBox&) = delete;
    GtkAboutBox& operator=(const GtkAboutBox&) = delete;

    int Run();  // until its button, Enter, Esc or its close box

private:
    GtkWidget* window_;
    ModalLoop loop_;
};

}  // namespace platform
