#pragma once
// WinINet's asynchronous mode, made to wait for: the layer opens its root
// handles with INTERNET_FLAG_ASYNC, so that no call blocks inside WinINet
// where a stop could not reach it (closing a handle does not wake a blocked
// call under Wine). A call that returns ERROR_IO_PENDING finishes on one of
// WinINet's threads, which reports it to StatusCallback; the caller waits
// for that report, and for its stop flag, in Completion::Wait.

#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// The state of one request handle that WinINet may still write into after
// the caller has given up on it: it lives until WinINet reports the
// handle closed (INTERNET_STATUS_HANDLE_CLOSING), however long that takes.
class Completion {
public:
    explicit Completion(size_t bufferSize) : buffer(bufferSize) {}

    // Before each call that may pend: no result yet.
    void Arm();

    // WinINet's report of the pending call's end, from any thread.
    void Finish(const INTERNET_ASYNC_RESULT& result);

    // Waits for Finish; false as soon as *stop is true (looked at every few
    // milliseconds; stop null: never).
    bool Wait(const std::atomic<bool>* stop, INTERNET_ASYNC_RESULT& result);

    // WinINet's report that the handle is gone (INTERNET_STATUS_HANDLE_CLOSING).
    void Close();

    // Waits at most bound for Close; false if it has not come.
    bool WaitClosed(std::chrono::milliseconds bound);

    // What pending calls write into.
    DWORD available = 0;
    DWORD bytesRead = 0;
    std::vector<char> buffer;

private:
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    bool closed_ = false;
    INTERNET_ASYNC_RESULT result_{};
};

// The context value for a request handle whose reports go to completion;
// never 0, since WinINet reports nothing for context 0.
DWORD_PTR RegisterCompletion(const std::shared_ptr<Completion>& completion);

// For a handle that was never opened: no report will come for context.
void ForgetCompletion(DWORD_PTR context);

// Set on every root handle; its children report through it.
// It never throws: it runs on WinINet's threads, under WinINet's own frames.
void CALLBACK StatusCallback(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID information,
                             DWORD length) noexcept;

}  // namespace platform
