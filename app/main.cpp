#include "app/updater_app.h"
#include "log/logger.h"

int main(int argc, char** argv) {
    Logger log;  // reads the settings and makes the log folder first
    CVelmoraUpdaterApp app(log);
    app.InitInstance(argc, argv);
    return 0;
}
