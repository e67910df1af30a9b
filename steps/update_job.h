#pragma once
// The state of one update run. The sequencer holds it between steps and
// hands it to the worker for the length of a step: one side at a time.

#include <cstdint>
#include <memory>
#include <string>

#include "sign/release_manifest.h"

enum UpdateStep : int32_t {
    STEP_IDLE = 0,
    STEP_QUERY_VERSION = 1,
    STEP_PREPARE_FOLDER = 2,
    STEP_DOWNLOAD = 3,
    STEP_UNPACK = 4,
    STEP_INSTALL = 5,
    STEP_CLEANUP = 6,
    STEP_FINISH = 7,
    STEP_FAILED = 8,
};

// The release that step 3 found signed and checked, for the steps after it.
struct SignedRelease {
    ReleaseManifest manifest;
    std::string text;  // as signed: the install keeps it as the release record
};

struct UpdateJob {
    std::string appFolder;      // folder of the executable, no trailing separator
    std::string workFolder;     // appFolder + "\PatchTemp"
    std::string serverUrl;      // argument 1 as given
    std::string serverHost;     // host[:port] of serverUrl, the port as written
    std::string serverScheme;   // "https" when serverUrl says so, else "http" (empty: "http")
    std::string serverName;     // host of serverUrl without port; empty: serverHost is all there is
    uint16_t serverPort = 0;    // serverUrl's port, else 80 (http) or 443 (https)
    std::string targetProgram;  // argument 2 as given
    std::string packageFolder;  // from the version query; may be empty
    std::string packageFile;    // from the version query
    std::string publicKey;      // PUBLIC_KEY of the settings; empty: packages go unchecked
    int retries = 0;            // RETRIES of the settings (3 unless set); 0: one try each, no resume
    std::shared_ptr<const SignedRelease> release;  // with a PUBLIC_KEY, once step 3 has checked it
    bool byDelta = false;       // step 3 made the unpacked tree itself: step 4 has no package to unpack
    int32_t step = STEP_IDLE;   // what the next tick runs
};
