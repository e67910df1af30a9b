// Reports from WinINet's threads, passed to the request that waits for them.

#include "platform/http_wininet_async.h"

#include <chrono>
#include <unordered_map>

namespace platform {
namespace {

// How often a wait looks at its stop flag: well inside the 100 ms that a
// stop may take.
constexpr std::chrono::milliseconds kStopPoll{10};

// Completions by context value. Reports may come until the process ends, so
// the table is never destroyed.
class CompletionTable {
public:
    static CompletionTable& Instance() {
        static CompletionTable* table = new CompletionTable;
        return *table;
    }

    DWORD_PTR Add(const std::shared_ptr<Completion>& completion) {
        std::lock_guard<std::mutex> lock(mutex_);
        const DWORD_PTR context = next_++;
        completions_[context] = completion;
        return context;
    }

    std::shared_ptr<Completion> Find(DWORD_PTR context) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = completions_.find(context);
        return found == completions_.end() ? nullptr : found->second;
    }

    // The completion taken out, or null; the caller's copy is released outside the lock.
    std::shared_ptr<Completion> Remove(DWORD_PTR context) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = completions_.find(context);
        if (found == completions_.end()) return nullptr;
        std::shared_ptr<Completion> last = std::move(found->second);
        completions_.erase(found);
        return last;
    }

private:
    std::mutex mutex_;
    DWORD_PTR next_ = 1;
    std::unordered_map<DWORD_PTR, std::shared_ptr<Completion>> completions_;
};

}  // namespace

void Completion::Arm() {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = false;
    result_ = {};
}

void Completion::Finish(const INTERNET_ASYNC_RESULT& result) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
        result_ = result;
    }
    finished_.notify_all();
}

bool Completion::Wait(const std::atomic<bool>* stop, INTERNET_ASYNC_RESULT& result) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (stop == nullptr) {
        finished_.wait(lock, [this] { return done_; });
    } else {
        while (!done_) {
            if (stop->load()) return false;
            finished_.wait_for(lock, kStopPoll);
        }
    }
    result = result_;
    return true;
}

void Completion::Close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    finished_.notify_all();
}

bool Completion::WaitClosed(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(mutex_);
    return finished_.wait_for(lock, bound, [this] { return closed_; });
}

DWORD_PTR RegisterCompletion(const std::shared_ptr<Completion>& completion) {
    return CompletionTable::Instance().Add(completion);
}

void ForgetCompletion(DWORD_PTR context) { CompletionTable::Instance().Remove(context); }

void CALLBACK StatusCallback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information,
                             DWORD length) noexcept {
    if (status == INTERNET_STATUS_REQUEST_COMPLETE && information != nullptr &&
        length >= sizeof(INTERNET_ASYNC_RESULT)) {
        if (const std::shared_ptr<Completion> completion = CompletionTable::Instance().Find(context)) {
            completion->Finish(*static_cast<const INTERNET_ASYNC_RESULT*>(information));
        }
    } else if (status == INTERNET_STATUS_HANDLE_CLOSING) {
        // The last report for the handle: nothing writes into its state any more.
        if (const std::shared_ptr<Completion> completion = CompletionTable::Instance().Remove(context)) {
            completion->Close();
        }
    }
}

}  // namespace platform
