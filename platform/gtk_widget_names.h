#pragma once
// The names the GTK windows give their widgets (gtk_widget_set_name), so that
// whatever reads a window from outside its code finds each part by name.

namespace platform {

constexpr const char kWidgetUpdateWindow[] = "velmora-update-window";
constexpr const char kWidgetHeading[] = "velmora-heading";
constexpr const char kWidgetLogo[] = "velmora-logo";
constexpr const char kWidgetProgress[] = "velmora-progress";
constexpr const char kWidgetProgressText[] = "velmora-progress-text";
constexpr const char kWidgetStatus[] = "velmora-status";

constexpr const char kWidgetAboutBox[] = "velmora-about-box";
constexpr const char kWidgetAboutName[] = "velmora-about-name";
constexpr const char kWidgetAboutDetail[] = "velmora-about-detail";
constexpr const char kWidgetAboutButton[] = "velmora-about-button";

}  // namespace platform
