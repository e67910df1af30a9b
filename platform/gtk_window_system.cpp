// The update window of the Linux build. InitWindowSystem is in
// gtk_update_window.cpp.

#include "platform/gtk_update_window.h"
#include "platform/window_system.h"

namespace platform {

std::unique_ptr<IModalUpdateWindow> MakeUpdateWindow() { return std::make_unique<GtkUpdateWindow>(); }

}  // namespace platform
