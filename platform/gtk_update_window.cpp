// Dialog 102 on GTK 3. Windows draws a minimised window's icon and the drag
// icon itself; on Linux the window manager does both, so neither has code here.

#include <gtk/gtk.h>

#include <clocale>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/gtk_about_box.h"
#include "platform/gtk_update_window.h"
#include "platform/gtk_widget_names.h"
#include "platform/gtk_window_parts.h"
#include "platform/handler_guard.h"
#include "platform/menu_label.h"
#include "res/resource.h"
#include "res/window_texts.h"

namespace platform {

namespace {

// The About box's title is Korean. Under a locale whose character set cannot
// hold it (the C or POSIX locale of a fresh system, a service or env -i) GDK
// cannot encode it for the ICCCM title property WM_NAME and leaves that
// unset: window managers, task lists and tools that read only WM_NAME see a
// window without a name. The character type then becomes C.UTF-8, which
// every glibc system has and which classifies ASCII as C does; the window
// layer converts its own texts explicitly.
bool LocaleCanWrite(const std::string& utf8) {
    const char* charset = nullptr;
    if (g_get_charset(&charset)) return true;  // UTF-8
    gchar* encoded = g_convert(utf8.c_str(), -1, charset, "UTF-8", nullptr, nullptr, nullptr);
    g_free(encoded);
    return encoded != nullptr;
}

void UseALocaleThatCanWriteTheTitles() {
    setlocale(LC_ALL, "");
    if (!LocaleCanWrite(Utf8FromCp949(res::WindowText(res::Text::AboutCaption)))) setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

bool InitWindowSystem(int* argc, char*** argv) {
    UseALocaleThatCanWriteTheTitles();
    gtk_disable_setlocale();  // set above, with the fallback
    return gtk_init_check(argc, argv) != FALSE;
}

struct GtkUpdateWindow::Impl {
    // One GLib timeout per timer id. A timer killed or re-armed inside its
    // own tick is not removed there: the tick's callback ends that source.
    struct Timer {
        Impl* owner;
        unsigned id;
        guint source = 0;
        bool ticking = false;
    };

    IDialogHandler* handler = nullptr;
    std::string status = res::WindowText(res::Text::StatusInitial);  // CP949, as last set
    int low = 0, high = 100, position = 0;          // a new progress control's range
    std::string progressText;                       // CP949; empty: none shown
    std::map<unsigned, Timer*> timers;
    guint closeRequest = 0;
    std::unique_ptr<StyleSheet> style;
    ModalLoop loop;
    int pendingResult = 0;  // a close the handler has put off; 0: none

    // Calls invoked from any thread, run in order by one idle source.
    std::mutex callsMutex;
    std::deque<std::function<void()>> calls;
    guint callsSource = 0;
    bool running = false;  // between DoModal's start and Close

    GtkWidget* window = nullptr;
    GtkWidget* progress = nullptr;
    GtkWidget* progressLabel = nullptr;  // the bar's text, drawn over the bar
    GtkWidget* statusLine = nullptr;
    GtkWidget* logo = nullptr;
    GtkWidget* heading = nullptr;
    GtkWidget* menu = nullptr;

    ~Impl() { Close(); }

    void Build();
    void BuildControls(GtkFixed* fixed);
    void BuildMenu();
    void DescribeForAccessibility();
    void Close();
    void ShowStatus();
    void ShowProgress();
    void ShowProgressText();
    void Invoke(std::function<void()> call);
    void DropCalls();
    void RequestEnd(int result);
    void ArmTimer(unsigned id, unsigned milliseconds);
    void RemoveTimer(unsigned id);

    static void OnRealize(GtkWidget* widget, gpointer);
    static gboolean OnTick(gpointer timer);
    static void FreeTimer(gpointer timer) { delete static_cast<Timer*>(timer); }
    static gboolean OnCloseRequest(gpointer self);
    static gboolean OnCalls(gpointer self);
    static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean OnButton(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean OnPopupMenu(GtkWidget*, gpointer self);
    static void OnAboutItem(GtkMenuItem*, gpointer self);
    static void OnCloseItem(GtkMenuItem*, gpointer self);
};

void GtkUpdateWindow::Impl::Build() {
    if (!style) style = std::make_unique<StyleSheet>();
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(window, kWidgetUpdateWindow);
    GtkWindow* top = GTK_WINDOW(window);
    gtk_window_set_title(top, Utf8FromCp949(res::WindowText(res::Text::UpdateCaption)).c_str());
    gtk_window_set_resizable(top, TRUE);
    gtk_window_set_position(top, GTK_WIN_POS_CENTER);
    gtk_style_context_add_class(gtk_widget_get_style_context(window), kClassDialog);

    GList* icons = nullptr;
    for (const char* path : res::RESOURCE_ICONS) {
        if (GdkPixbuf* icon = LoadPicture(path)) icons = g_list_append(icons, icon);
    }
    gtk_window_set_icon_list(top, icons);
    g_list_free_full(icons, g_object_unref);

    // A GtkFixed has no layout rules: a larger window leaves every control
    // where it is. Its size is the dialog's, so the window cannot get smaller.
    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, DuToPixelsX(277), DuToPixelsY(97));
    gtk_container_add(GTK_CONTAINER(window), fixed);
    BuildControls(GTK_FIXED(fixed));
    DescribeForAccessibility();
    BuildMenu();
    ShowStatus();
    ShowProgress();
    ShowProgressText();

    gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK | GDK_KEY_PRESS_MASK);
    g_signal_connect(window, "realize", G_CALLBACK(OnRealize), nullptr);
    g_signal_connect(window, "key-press-event", G_CALLBACK(OnKey), this);
    g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(window, "button-press-event", G_CALLBACK(OnButton), this);
    g_signal_connect(window, "popup-menu", G_CALLBACK(OnPopupMenu), this);
}

// In the dialog's creation order, which is also the order a screen reader reads.
void GtkUpdateWindow::Impl::BuildControls(GtkFixed* fixed) {
    // GTK puts a bar's own text beside its trough, which would make the bar
    // taller than its box: the text is drawn over the bar instead.
    GtkWidget* bar = gtk_overlay_new();
    progress = gtk_progress_bar_new();
    gtk_widget_set_name(progress, kWidgetProgress);
    gtk_style_context_add_class(gtk_widget_get_style_context(progress), kClassProgress);
    gtk_container_add(GTK_CONTAINER(bar), progress);
    progressLabel = gtk_label_new(nullptr);
    gtk_widget_set_name(progressLabel, kWidgetProgressText);
    gtk_style_context_add_class(gtk_widget_get_style_context(progressLabel), kClassProgressText);
    gtk_widget_set_halign(progressLabel, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(progressLabel, GTK_ALIGN_CENTER);
    gtk_widget_set_no_show_all(progressLabel, TRUE);
    gtk_overlay_add_overlay(GTK_OVERLAY(bar), progressLabel);
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(bar), progressLabel, TRUE);
    PlaceWidget(fixed, bar, {7, 52, 263, 10});

    // One centred line, wrapped onto a second one at most: its box is 23 units high.
    statusLine = gtk_label_new(nullptr);
    gtk_widget_set_name(statusLine, kWidgetStatus);
    gtk_label_set_justify(GTK_LABEL(statusLine), GTK_JUSTIFY_CENTER);
    gtk_label_set_xalign(GTK_LABEL(statusLine), 0.5f);
    gtk_label_set_yalign(GTK_LABEL(statusLine), 0.0f);
    gtk_label_set_line_wrap(GTK_LABEL(statusLine), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(statusLine), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_lines(GTK_LABEL(statusLine), 2);
    gtk_label_set_ellipsize(GTK_LABEL(statusLine), PANGO_ELLIPSIZE_END);
    gtk_style_context_add_class(gtk_widget_get_style_context(statusLine), kClassStatus);
    PlaceWidget(fixed, statusLine, {7, 67, 263, 23});

    // The picture control takes the bitmap's own 64 by 64 pixels.
    logo = gtk_image_new();
    gtk_widget_set_name(logo, kWidgetLogo);
    if (GdkPixbuf* picture = LoadPicture(res::RESOURCE_LOGO)) {
        gtk_image_set_from_pixbuf(GTK_IMAGE(logo), picture);
        g_object_unref(picture);
    }
    PlaceWidget(fixed, logo, {7, 7, -1, -1});

    heading = gtk_label_new(Utf8FromCp949(res::WindowText(res::Text::Heading)).c_str());
    gtk_widget_set_name(heading, kWidgetHeading);
    gtk_label_set_xalign(GTK_LABEL(heading), 0.0f);
    gtk_label_set_yalign(GTK_LABEL(heading), 0.0f);
    gtk_label_set_line_wrap(GTK_LABEL(heading), TRUE);
    gtk_style_context_add_class(gtk_widget_get_style_context(heading), kClassStatus);
    PlaceWidget(fixed, heading, {52, 11, 218, 32});
}

// Labels and the bar are accessible as they are; the bar gets the heading's
// first sentence as its name, and the status line is announced as a status.
void GtkUpdateWindow::Impl::DescribeForAccessibility() {
    AtkObject* bar = gtk_widget_get_accessible(progress);
    AtkObject* title = gtk_widget_get_accessible(heading);
    const std::string text = gtk_label_get_text(GTK_LABEL(heading));
    atk_object_set_name(bar, text.substr(0, text.find('\n')).c_str());
    atk_object_add_relationship(bar, ATK_RELATION_LABELLED_BY, title);
    atk_object_add_relationship(title, ATK_RELATION_LABEL_FOR, bar);
    atk_object_set_role(gtk_widget_get_accessible(statusLine), ATK_ROLE_STATUSBAR);
}

// The window manager owns the system menu, so the About item ends the
// window's context menu instead: the system's close command, a separator,
// then string 101.
void GtkUpdateWindow::Impl::BuildMenu() {
    menu = gtk_menu_new();
    auto append = [this](const char* cp949, GCallback chosen) {
        const std::string label = MnemonicFromAccessKey(Utf8FromCp949(cp949));
        GtkWidget* item = gtk_menu_item_new_with_mnemonic(label.c_str());
        g_signal_connect(item, "activate", chosen, this);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    };
    append(res::WindowText(res::Text::MenuClose), G_CALLBACK(OnCloseItem));
    if (res::WindowText(res::Text::AboutMenu)[0] != '\0') {
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
        append(res::WindowText(res::Text::AboutMenu), G_CALLBACK(OnAboutItem));
    }
    gtk_widget_show_all(menu);
    gtk_menu_attach_to_widget(GTK_MENU(menu), window, nullptr);  // dies with the window
}

// Timers, a pending close request and calls not yet run die with the window.
void GtkUpdateWindow::Impl::Close() {
    DropCalls();
    pendingResult = 0;
    while (!timers.empty()) RemoveTimer(timers.begin()->first);
    if (closeRequest != 0) g_source_remove(closeRequest);
    closeRequest = 0;
    if (window == nullptr) return;
    gtk_widget_destroy(window);
    window = progress = progressLabel = statusLine = logo = heading = menu = nullptr;
    gdk_display_flush(gdk_display_get_default());
}

void GtkUpdateWindow::Impl::ShowStatus() {
    if (statusLine != nullptr) gtk_label_set_text(GTK_LABEL(statusLine), Utf8FromCp949(status).c_str());
}

void GtkUpdateWindow::Impl::ShowProgress() {
    if (progress == nullptr) return;
    double fraction = 0;
    if (high > low) {
        const int clamped = position < low ? low : position > high ? high : position;
        fraction = static_cast<double>(clamped - low) / (high - low);
    }
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progress), fraction);
}

// On the bar, and for a screen reader in the bar's description.
void GtkUpdateWindow::Impl::ShowProgressText() {
    if (progress == nullptr) return;
    const std::string shown = Utf8FromCp949(progressText);
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(progress), progressText.empty() ? nullptr : shown.c_str());
    gtk_label_set_text(GTK_LABEL(progressLabel), shown.c_str());
    gtk_widget_set_visible(progressLabel, !progressText.empty());
    atk_object_set_description(gtk_widget_get_accessible(progress), shown.c_str());
}

void GtkUpdateWindow::Impl::Invoke(std::function<void()> call) {
    std::lock_guard<std::mutex> lock(callsMutex);
    if (!running) return;
    calls.push_back(std::move(call));
    // Below redrawing and input, so a busy sender never holds back the window.
    if (callsSource == 0) callsSource = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, OnCalls, this, nullptr);
}

void GtkUpdateWindow::Impl::DropCalls() {
    std::deque<std::function<void()>> dropped;  // destroyed outside the lock
    std::lock_guard<std::mutex> lock(callsMutex);
    running = false;
    if (callsSource != 0) g_source_remove(callsSource);
    callsSource = 0;
    dropped.swap(calls);
}

// A few at a time, so that the window's events come in between.
gboolean GtkUpdateWindow::Impl::OnCalls(gpointer data) {
    constexpr int kCallsAtOnce = 32;
    Impl* self = static_cast<Impl*>(data);
    for (int i = 0; i < kCallsAtOnce; ++i) {
        std::function<void()> call;
        {
            std::lock_guard<std::mutex> lock(self->callsMutex);
            if (self->calls.empty()) {
                self->callsSource = 0;
                return G_SOURCE_REMOVE;
            }
            call = std::move(self->calls.front());
            self->calls.pop_front();
        }
        CallGuarded(self->handler, call);
    }
    return G_SOURCE_CONTINUE;
}

// The handler may put the close off until its running step has ended.
void GtkUpdateWindow::Impl::RequestEnd(int result) {
    if (handler != nullptr && !CallGuarded(handler, true, [this] { return handler->OnCloseRequest(); })) {
        pendingResult = result;
        return;
    }
    loop.End(result);
}

void GtkUpdateWindow::Impl::ArmTimer(unsigned id, unsigned milliseconds) {
    RemoveTimer(id);  // arming an armed timer restarts it
    Timer* timer = new Timer{this, id};
    timer->source = g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, OnTick, timer, FreeTimer);
    timers[id] = timer;
}

void GtkUpdateWindow::Impl::RemoveTimer(unsigned id) {
    auto found = timers.find(id);
    if (found == timers.end()) return;
    Timer* timer = found->second;
    timers.erase(found);
    if (!timer->ticking) g_source_remove(timer->source);  // frees it
}

// A sizing frame and a close box, but no minimise or maximise box; window
// managers that read these hints leave those buttons away.
void GtkUpdateWindow::Impl::OnRealize(GtkWidget* widget, gpointer) {
    gdk_window_set_functions(gtk_widget_get_window(widget),
                             static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_RESIZE |
                                                        GDK_FUNC_CLOSE));
}

gboolean GtkUpdateWindow::Impl::OnTick(gpointer data) {
    Timer* timer = static_cast<Timer*>(data);
    Impl* self = timer->owner;
    // No tick once the window is closing: it may be due in the same round.
    if (self->loop.Ending()) return G_SOURCE_CONTINUE;
    timer->ticking = true;
    if (self->handler != nullptr) CallGuarded(self->handler, [&] { self->handler->OnTimer(timer->id); });
    timer->ticking = false;
    // Like a window timer it fires again, unless the tick killed or re-armed it.
    auto found = self->timers.find(timer->id);
    return found != self->timers.end() && found->second == timer ? G_SOURCE_CONTINUE
                                                                 : G_SOURCE_REMOVE;
}

gboolean GtkUpdateWindow::Impl::OnCloseRequest(gpointer data) {
    Impl* self = static_cast<Impl*>(data);
    self->closeRequest = 0;
    self->loop.End(self->pendingResult != 0 ? self->pendingResult : res::IDCANCEL);
    return G_SOURCE_REMOVE;
}

gboolean GtkUpdateWindow::Impl::OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    Impl* self = static_cast<Impl*>(data);
    switch (event->keyval) {
    case GDK_KEY_Escape:
        self->RequestEnd(res::IDCANCEL);
        return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
        self->RequestEnd(res::IDOK);
        return TRUE;
    default:
        return FALSE;  // the Menu key and Shift+F10 go on to "popup-menu"
    }
}

gboolean GtkUpdateWindow::Impl::OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<Impl*>(data)->RequestEnd(res::IDCANCEL);
    return TRUE;  // DoModal destroys the window once its loop is over
}

gboolean GtkUpdateWindow::Impl::OnButton(GtkWidget*, GdkEventButton* event, gpointer data) {
    if (!gdk_event_triggers_context_menu(reinterpret_cast<GdkEvent*>(event))) return FALSE;
    gtk_menu_popup_at_pointer(GTK_MENU(static_cast<Impl*>(data)->menu),
                              reinterpret_cast<GdkEvent*>(event));
    return TRUE;
}

gboolean GtkUpdateWindow::Impl::OnPopupMenu(GtkWidget*, gpointer data) {
    Impl* self = static_cast<Impl*>(data);
    gtk_menu_popup_at_widget(GTK_MENU(self->menu), self->window, GDK_GRAVITY_NORTH_WEST,
                             GDK_GRAVITY_NORTH_WEST, nullptr);
    gtk_menu_shell_select_first(GTK_MENU_SHELL(self->menu), FALSE);
    return TRUE;
}

void GtkUpdateWindow::Impl::OnAboutItem(GtkMenuItem*, gpointer data) {
    Impl* self = static_cast<Impl*>(data);
    if (self->handler != nullptr) CallGuarded(self->handler, [self] { self->handler->OnSysCommand(res::IDM_ABOUTBOX); });
}

void GtkUpdateWindow::Impl::OnCloseItem(GtkMenuItem*, gpointer data) {
    static_cast<Impl*>(data)->RequestEnd(res::IDCANCEL);
}

GtkUpdateWindow::GtkUpdateWindow() : impl_(std::make_unique<Impl>()) {}

GtkUpdateWindow::~GtkUpdateWindow() = default;

void GtkUpdateWindow::SetHandler(IDialogHandler* handler) { impl_->handler = handler; }

int GtkUpdateWindow::DoModal() {
    if (impl_->window != nullptr) return -1;  // already running
    {
        std::lock_guard<std::mutex> lock(impl_->callsMutex);
        impl_->running = true;
    }
    impl_->Build();
    if (impl_->handler != nullptr) CallGuarded(impl_->handler, [this] { impl_->handler->OnInitDialog(); });
    gtk_widget_show_all(impl_->window);
    const int result = impl_->loop.Run();
    impl_->Close();
    return result;
}

void GtkUpdateWindow::SetStatusText(const std::string& text) {
    impl_->status = text;
    impl_->ShowStatus();
}

int GtkUpdateWindow::GetStatusTextLength() { return static_cast<int>(impl_->status.size()); }

void GtkUpdateWindow::SetProgressRange(int low, int high) {
    impl_->low = low;
    impl_->high = high;
    impl_->ShowProgress();
}

void GtkUpdateWindow::SetProgressPos(int position) {
    impl_->position = position;
    impl_->ShowProgress();
}

void GtkUpdateWindow::SetProgressText(const std::string& text) {
    impl_->progressText = text;
    impl_->ShowProgressText();
}

void GtkUpdateWindow::Invoke(std::function<void()> call) { impl_->Invoke(std::move(call)); }

void GtkUpdateWindow::SetTimer(unsigned id, unsigned milliseconds) { impl_->ArmTimer(id, milliseconds); }

void GtkUpdateWindow::KillTimer(unsigned id) { impl_->RemoveTimer(id); }

// From an idle source, so the loop ends between two ticks, never inside one.
void GtkUpdateWindow::PostClose() {
    // At the timers' priority, so that a busy timer cannot hold the close back.
    if (impl_->closeRequest == 0) {
        impl_->closeRequest =
            g_idle_add_full(G_PRIORITY_DEFAULT, Impl::OnCloseRequest, impl_.get(), nullptr);
    }
}

void GtkUpdateWindow::RunAboutBox() {
    if (!impl_->style) impl_->style = std::make_unique<StyleSheet>();
    GtkAboutBox box(impl_->window != nullptr ? GTK_WINDOW(impl_->window) : nullptr);
    box.Run();
}

}  // namespace platform
