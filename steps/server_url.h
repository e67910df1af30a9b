#pragma once
// The one place where a request's address is made from the job's server.

#include <string>

#include "steps/update_job.h"

// "https://" when the job's scheme is https, else "http://"; the host; ":"
// and the port unless it is the scheme's own (80, 443); then path:
// {https, h, 8443} + "/version" -> "https://h:8443/version". A job that
// names only serverHost (made by hand) gives "http://" + serverHost + path.
std::string ServerUrl(const UpdateJob& job, const std::string& path);

// Fills the job's server from the address, read once with ParseUrl: any
// scheme but https gives plain HTTP, on the address's port or 80. False,
// the job untouched, when the address does not parse.
bool SetServer(UpdateJob& job, const std::string& address);
