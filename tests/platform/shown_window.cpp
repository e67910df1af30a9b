#include "shown_window.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/gtk_widget_names.h"

namespace {

GtkWidget* FindTopLevel(const char* name) {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* window = windows; window != nullptr && found == nullptr; window = window->next) {
        GtkWidget* widget = GTK_WIDGET(window->data);
        if (g_strcmp0(gtk_widget_get_name(widget), name) == 0) found = widget;
    }
    g_list_free(windows);
    return found;
}

struct Search {
    const char* name;
    GtkWidget* found;
};

void SearchIn(GtkWidget* widget, gpointer data) {
    Search* search = static_cast<Search*>(data);
    if (search->found != nullptr) return;
    if (g_strcmp0(gtk_widget_get_name(widget), search->name) == 0) {
        search->found = widget;
    } else if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), SearchIn, data);
    }
}

// The widget of that name inside the window; a missing one fails the test.
GtkWidget* Find(GtkWidget* window, const char* name) {
    Search search{name, nullptr};
    gtk_container_forall(GTK_CONTAINER(window), SearchIn, &search);
    if (search.found == nullptr) ADD_FAILURE() << "no widget named " << name;
    return search.found;
}

// The weight of the lightest face the layout's runs are drawn with, as that
// face is made: the font of a run reports bold as soon as bold was asked
// for, even when the renderer only emboldens a regular face.
int LightestFaceWeight(PangoLayout* layout) {
    int lightest = 0;
    bool first = true;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        const PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
        if (run == nullptr) continue;  // the end of a line
        int weight = 0;
        if (PangoFontFace* face = pango_font_get_face(run->item->analysis.font)) {
            PangoFontDescription* made = pango_font_face_describe(face);
            weight = pango_font_description_get_weight(made);
            pango_font_description_free(made);
        }
        lightest = first || weight < lightest ? weight : lightest;
        first = false;
    } while (pango_layout_iter_next_run(iter));
    pango_layout_iter_free(iter);
    return lightest;
}

// The coverage of what paint draws on a width by height mask, in fully
// covered pixels.
template <typename Paint>
double InkOf(int width, int height, Paint paint) {
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> mask(
        cairo_image_surface_create(CAIRO_FORMAT_A8, width, height), cairo_surface_destroy);
    {
        std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(mask.get()), cairo_destroy);
        paint(cr.get());
    }
    cairo_surface_flush(mask.get());
    const unsigned char* data = cairo_image_surface_get_data(mask.get());
    const int stride = cairo_image_surface_get_stride(mask.get());
    long sum = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) sum += data[y * stride + x];
    }
    return sum / 255.0;
}

// The label as it draws itself, against its text in the regular weight: about
// 1 when the bold is lost anywhere between the style sheet and the screen.
double InkOverRegular(GtkWidget* label) {
    const int width = gtk_widget_get_allocated_width(label);
    const int height = gtk_widget_get_allocated_height(label);
    if (width <= 0 || height <= 0) return 0;
    const double drawn = InkOf(width, height, [label](cairo_t* cr) { gtk_widget_draw(label, cr); });

    PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(label));
    const PangoFontDescription* own = pango_layout_get_font_description(layout);
    PangoFontDescription* regular = pango_font_description_copy(
        own != nullptr ? own : pango_context_get_font_description(pango_layout_get_context(layout)));
    pango_font_description_set_weight(regular, PANGO_WEIGHT_NORMAL);
    PangoLayout* plain = pango_layout_copy(layout);
    pango_layout_set_font_description(plain, regular);
    pango_font_description_free(regular);
    const double reference = InkOf(width, height, [plain](cairo_t* cr) { pango_cairo_show_layout(cr, plain); });
    g_object_unref(plain);
    return reference > 0 ? drawn / reference : 0;
}

ShownBox ReadShownBox(GtkWidget* widget) {
    ShownBox box;
    if (widget == nullptr) return box;
    gtk_widget_translate_coordinates(widget, gtk_widget_get_toplevel(widget), 0, 0, &box.x, &box.y);
    box.width = gtk_widget_get_allocated_width(widget);
    box.height = gtk_widget_get_allocated_height(widget);
    return box;
}

// What a label shows and with which font it is drawn.
ShownText ReadShownText(GtkWidget* label) {
    ShownText shown;
    if (label == nullptr) return shown;
    shown.text = gtk_label_get_text(GTK_LABEL(label));
    shown.box = ReadShownBox(label);

    GtkStyleContext* style = gtk_widget_get_style_context(label);
    PangoFontDescription* asked = nullptr;
    gtk_style_context_get(style, gtk_style_context_get_state(style), GTK_STYLE_PROPERTY_FONT, &asked,
                          nullptr);
    if (asked != nullptr) {
        const char* families = pango_font_description_get_family(asked);
        shown.requestedFamilies = families != nullptr ? families : "";
        pango_font_description_free(asked);
    }

    PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(label));
    shown.lines = pango_layout_get_line_count(layout);
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    if (PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter)) {
        PangoFontDescription* used = pango_font_describe_with_absolute_size(run->item->analysis.font);
        const char* family = pango_font_description_get_family(used);
        shown.family = family != nullptr ? family : "";
        shown.weight = pango_font_description_get_weight(used);
        shown.pixelSize = (pango_font_description_get_size(used) + PANGO_SCALE / 2) / PANGO_SCALE;
        pango_font_description_free(used);
    }
    pango_layout_iter_free(iter);
    shown.faceWeight = LightestFaceWeight(layout);
    shown.inkOverRegular = InkOverRegular(label);
    return shown;
}

// The window's context menu, found as the menu attached to the window.
void ReadMenu(GtkWidget* window, ShownWindow& shown) {
    GList* menus = gtk_menu_get_for_attach_widget(window);  // not ours to free
    if (menus == nullptr) {
        ADD_FAILURE() << "no menu attached to the update window";
        return;
    }
    GtkWidget* menu = GTK_WIDGET(menus->data);
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* item = items; item != nullptr; item = item->next) {
        GtkWidget* widget = GTK_WIDGET(item->data);
        shown.menu.push_back(GTK_IS_SEPARATOR_MENU_ITEM(widget) ? std::string()
                                                                : gtk_menu_item_get_label(GTK_MENU_ITEM(widget)));
    }
    g_list_free(items);
    shown.menuOpen = gtk_widget_get_mapped(menu) != FALSE;
}

void ReadAboutBox(GtkWidget* box, ShownWindow& shown) {
    shown.aboutTitle = gtk_window_get_title(GTK_WINDOW(box));
    shown.aboutTexts = {ReadShownText(Find(box, platform::kWidgetAboutName)),
                        ReadShownText(Find(box, platform::kWidgetAboutDetail))};
    ShownText button;
    if (GtkWidget* widget = Find(box, platform::kWidgetAboutButton)) {
        button.text = gtk_button_get_label(GTK_BUTTON(widget));
        button.box = ReadShownBox(widget);
    }
    shown.aboutTexts.push_back(button);
}

}  // namespace

ShownWindow InspectUpdateWindow() {
    ShownWindow shown;
    GtkWidget* window = FindTopLevel(platform::kWidgetUpdateWindow);
    if (window == nullptr) return shown;
    shown.title = gtk_window_get_title(GTK_WINDOW(window));
    shown.contents = ReadShownBox(gtk_bin_get_child(GTK_BIN(window)));
    shown.contents.width = gtk_widget_get_allocated_width(window);
    shown.contents.height = gtk_widget_get_allocated_height(window);
    shown.heading = ReadShownText(Find(window, platform::kWidgetHeading));
    shown.status = ReadShownText(Find(window, platform::kWidgetStatus));
    GtkWidget* progress = Find(window, platform::kWidgetProgress);
    shown.progress = ReadShownBox(progress);
    shown.logo = ReadShownBox(Find(window, platform::kWidgetLogo));
    if (progress != nullptr) shown.progressFraction = gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(progress));
    GtkWidget* progressText = Find(window, platform::kWidgetProgressText);
    if (progressText != nullptr && gtk_widget_get_visible(progressText)) {
        shown.progressText = gtk_label_get_text(GTK_LABEL(progressText));
    }
    ReadMenu(window, shown);
    if (GtkWidget* about = FindTopLevel(platform::kWidgetAboutBox)) ReadAboutBox(about, shown);
    return shown;
}
