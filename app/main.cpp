#include "app/updater_app.h"

int main(int argc, char** argv) {
    CVelmoraUpdaterApp app;
    app.InitInstance(argc, argv);
    return 0;
}
