#pragma once
// The application object: opens the update window modally and returns when
// it has closed; the process then ends.

class CVelmoraUpdaterApp {
public:
    // False always: there is nothing to run once the window is gone.
    bool InitInstance(int argc, char** argv);
};
