// The network tests' system on Linux: libcurl, which takes its proxy from
// the environment and sends targets as written.

#include "net_system.h"

#include "support/environment.h"

bool UnderWine() { return false; }

bool UseSystemProxy(const std::string& hostPort) {
    SetEnvironment("http_proxy", "http://" + hostPort);
    return true;
}

void ClearSystemProxy() { UnsetEnvironment("http_proxy"); }

bool LayerEscapesDotSegments() { return false; }
