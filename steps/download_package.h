#pragma once
// Step 3: fetch the package named by the version query into the work folder.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "net/http.h"
#include "steps/download_sink.h"
#include "steps/step_host.h"

// Goes on to step 4 whatever the download gave (unpacking finds out), with
// the bytes received on the bar's text; a package that cannot be stored whole
// leaves no file. A failure that can pass is tried again up to the job's
// retries (retry_policy.h), counted over the tries in a row that brought
// the package no further; a try that broke off after some bytes asks for
// the rest only (package_resume.h) and keeps the bytes it has when the
// server sends just that. A stop request aborts the transfer, or the wait
// before a retry, at once and removes the partial package. With a
// PUBLIC_KEY in the job it goes on only when the package's signature holds,
// and stops otherwise (package_signature.h).
StepOutcome DownloadPackage(IStepHost& host, const std::string& packageFolder,
                            const std::string& packageFile, const std::string& workFolder);

// The package's request, which its signature's and its manifest's follow
// too: a GET of url as the agent "MyWeb", without a proxy.
platform::HttpRequest PackageRequest(const std::string& url);

// One try: passes whatever the server sends for url into sink; returns the
// number of bytes read, 0 when the connection or the URL fails or the sink
// refuses to start or refuses a piece (the transfer then stops there). A
// read that fails ends the transfer with what arrived before it. Gives up
// within a moment once stop is set.
uint32_t DownloadToSink(const std::string& url, IDownloadSink& sink, const std::atomic<bool>& stop,
                        platform::IHttpTransport& http = platform::SystemTransport());

// Passes whatever the server sends for url into a file sink on destination;
// one try, never stopped. A package that cannot be stored whole leaves no file (0): a
// write that fails stops the transfer at once, and one whose announced length
// exceeds the free space of the destination's file system never starts.
uint32_t DownloadToFile(const std::string& url, const std::string& destination,
                        platform::IHttpTransport& http = platform::SystemTransport());
