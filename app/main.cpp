#include "app/updater_app.h"
#include "log/logger.h"

// Also the entry of the Windows GUI program: the C run-time passes the
// command line as narrow strings in the ANSI code page, as the job keeps them.
int main(int argc, char** argv) {
    Logger log;  // reads the settings and makes the log folder first
    CVelmoraUpdaterApp app(log);
    app.InitInstance(argc, argv);
    return 0;
}
