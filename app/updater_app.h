#pragma once
// The application object: opens the update window modally and returns when
// it has closed; the process then ends.

#include "log/logger.h"

class CVelmoraUpdaterApp {
public:
    // log: made once at start-up, before anything else; every report goes there.
    explicit CVelmoraUpdaterApp(ILog& log) : log_(log) {}
    // False always: there is nothing to run once the window is gone.
    bool InitInstance(int argc, char** argv);

private:
    ILog& log_;
};
