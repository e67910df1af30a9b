// The release manifest as the server sends it (its signature aside, which is
// checked first; this reader must hold for any bytes all the same): any
// bytes parse or are refused with a reason, and what parses holds together.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sign/release_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ReleaseManifest manifest;
    std::string why;
    if (!ParseReleaseManifest(text, manifest, why)) {
        if (why.empty()) abort();
        return 0;
    }
    if (manifest.format == 0 || manifest.items.size() > kMostManifestItems) abort();
    if (manifest.program.empty() || manifest.version.empty() || manifest.packageName.empty()) abort();
    for (const ManifestItem& item : manifest.items) {
        if (item.path.empty() || item.path.find('\n') != std::string::npos) abort();
    }
    if (text.compare(text.size() - 4, 4, "end\n") != 0) abort();  // a whole manifest ends so
    return 0;
}
