// Dialog 100: icon, two lines of text and the default button "확인".

#include "platform/gtk_about_box.h"
#include "platform/gtk_widget_names.h"
#include "res/resource.h"
#include "res/window_texts.h"

namespace platform {

namespace {

// The text is converted because GTK takes UTF-8 only. The label comes back with a floating
// reference, which the container it is put into takes over.
GtkWidget* NewLine(const char* cp949, const char* name) {
    // Plain text: an ampersand shows as it is.
    GtkWidget* label = gtk_label_new(Utf8FromCp949(cp949).c_str());
    gtk_widget_set_name(label, name);
    // GTK centres a label's text in its space by default; zero on both axes pins it to the top
    // left corner.
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
    return label;
}

// FALSE passes other keys on to GTK, so Enter still reaches the default button and Tab still moves
// the focus.
gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer loop) {
    if (event->keyval != GDK_KEY_Escape) return FALSE;
    static_cast<ModalLoop*>(loop)->End(res::IDCANCEL);
    return TRUE;
}

// Returning FALSE would let GTK destroy the window here, and the destructor would then destroy it
// a second time.
gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer loop) {
    static_cast<ModalLoop*>(loop)->End(res::IDCANCEL);
    return TRUE;  // the window goes when the box's run is over
}

void OnButton(GtkButton*, gpointer loop) {
    static_cast<ModalLoop*>(loop)->End(res::IDOK);
}

}  // namespace

GtkAboutBox::GtkAboutBox(GtkWindow* parent) : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_widget_set_name(window_, kWidgetAboutBox);
    gtk_window_set_title(window, Utf8FromCp949(res::WindowText(res::Text::AboutCaption)).c_str());
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_modal(window, TRUE);
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    if (parent != nullptr) gtk_window_set_transient_for(window, parent);
    gtk_window_set_position(window, parent != nullptr ? GTK_WIN_POS_CENTER_ON_PARENT
                                                      : GTK_WIN_POS_CENTER);
    gtk_style_context_add_class(gtk_widget_get_style_context(window_), kClassDialog);

    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, DuToPixelsX(170), DuToPixelsY(62));
    gtk_container_add(GTK_CONTAINER(window_), fixed);

    // A static icon takes the icon's own size.
    GtkWidget* icon = gtk_image_new();
    if (GdkPixbuf* picture = LoadPicture(res::RESOURCE_ICON_ABOUT)) {
        gtk_image_set_from_pixbuf(GTK_IMAGE(icon), picture);
        g_object_unref(picture);
    }
    PlaceWidget(GTK_FIXED(fixed), icon, {14, 14, -1, -1});
    PlaceWidget(GTK_FIXED(fixed), NewLine(res::WindowText(res::Text::AboutName), kWidgetAboutName),
                {42, 14, 114, 8});
    PlaceWidget(GTK_FIXED(fixed), NewLine(res::WindowText(res::Text::AboutDetail), kWidgetAboutDetail),
                {42, 26, 114, 8});
    GtkWidget* button = gtk_button_new_with_label(Utf8FromCp949(res::WindowText(res::Text::AboutOk)).c_str());
    gtk_widget_set_name(button, kWidgetAboutButton);
    gtk_style_context_add_class(gtk_widget_get_style_context(button), kClassButton);
    PlaceWidget(GTK_FIXED(fixed), button, {113, 41, 50, 14});

    // The default button: Enter presses it wherever the focus is.
    gtk_widget_set_can_default(button, TRUE);
    gtk_window_set_default(window, button);
    gtk_widget_grab_focus(button);

    g_signal_connect(button, "clicked", G_CALLBACK(OnButton), &loop_);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKey), &loop_);
    g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), &loop_);
}

// Destroying the window takes its child widgets along; loop_ still exists at this point.
GtkAboutBox::~GtkAboutBox() { gtk_widget_destroy(window_); }

// GTK widgets start hidden, so the whole tree is shown before the loop runs.
int GtkAboutBox::Run() {
    gtk_widget_show_all(window_);
    gtk_window_present(GTK_WINDOW(window_));
    return loop_.Run();
}

}  // namespace platform
