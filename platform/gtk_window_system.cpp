// The update window of the Linux build. InitWindowSystem is in
// gtk_update_window.cpp.

#include "platform/gtk_update_window.h"
#include "platform/window_system.h"

namespace platform {

struct ModalUpdateWindow::Impl {
    GtkUpdateWindow window;
};

ModalUpdateWindow::ModalUpdateWindow() : impl_(std::make_unique<Impl>()) {}

ModalUpdateWindow::~ModalUpdateWindow() = default;

IUpdateWindow& ModalUpdateWindow::Window() { return impl_->window; }

void ModalUpdateWindow::SetHandler(IDialogHandler* handler) { impl_->window.SetHandler(handler); }

int ModalUpdateWindow::DoModal() { return impl_->window.DoModal(); }

}  // namespace platform
