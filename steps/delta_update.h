#pragma once
// With a checked release (a PUBLIC_KEY and its manifest), only what changed
// crosses the wire: each item is kept where the installed file is already
// the item, made by a patch from the installed data where the manifest has
// one from it, or fetched from the package by its local record. The bytes
// come by single ranges, up to 4 requests in flight on kept-alive
// connections, each with the download's retries and resume and If-Range;
// each item is inflated or patched, hashed and written into the tree at
// workFolder + "\temp" as its bytes arrive. The bar counts the plan's bytes.
// Any failure of the plan logs one line and gives the whole package, once.

#include <string>

#include "steps/step_host.h"

constexpr unsigned kRequestsInFlight = 4;

enum class DeltaOutcome {
    Ready,    // the tree holds every item that changed, each the manifest's
    Whole,    // the whole package instead: the plan does not pay, or it failed
    Stopped,  // the user asked to stop; no tree is left
};

// packageUrl: the package's; the patch files lie beside it.
DeltaOutcome FetchByDelta(IStepHost& host, const std::string& packageUrl);

// The tree a delta fills and the unpacking fills otherwise.
std::string UnpackedFolder(const UpdateJob& job);
