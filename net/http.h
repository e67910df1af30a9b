#pragma once
// HTTP as the steps reach it: the transport and its contract
// (platform/http_transport.h), the URL rules, and the network error codes
// with their look-ups. Step tests pass a scripted transport instead of the
// system's (tests/support/fake_http.h).

#include "platform/http_transport.h"
#include "platform/http_url.h"
#include "platform/network_errors.h"
