#pragma once
// What the real windows show, read back from their widgets through GTK, found
// by the names the windows give them. Boxes are in pixels of the window's
// contents; texts are UTF-8 as displayed. Call on the window's thread.

#include <string>
#include <vector>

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

// The update window as it is now, with its About box if that is open; all
// empty while no update window is open.
ShownWindow InspectUpdateWindow();

// Each side of the box as expected; what names the box in a failure.
void ExpectBox(const ShownBox& shown, const ShownBox& expected, const char* what);
