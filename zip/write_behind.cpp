/*
 * A one-slot handover between an owner and a helper thread. Hand fills the slot and sets busy_;
 * Run copies it, writes with the mutex released and clears busy_. Both sides wait on the same
 * condition variable, each with its own predicate.
 */
#include "zip/write_behind.h"

WriteBehind::~WriteBehind() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void WriteBehind::WaitIdle(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [this] { return !busy_; });
}

bool WriteBehind::Hand(platform::OutputFile& output, const unsigned char* data, size_t size) {
    if (!thread_.joinable()) thread_ = std::thread(&WriteBehind::Run, this);
    std::unique_lock<std::mutex> lock(mutex_);
    WaitIdle(lock);
    // A failure stays set until Finish, so later pieces of that file are refused unwritten.
    if (failed_) return false;
    output_ = &output;
    data_ = data;
    size_ = size;
    busy_ = true;
    lock.unlock();
    changed_.notify_all();
    return true;
}

bool WriteBehind::Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    WaitIdle(lock);
    const bool written = !failed_;
    failed_ = false;
    return written;
}

void WriteBehind::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return busy_ || quit_; });
        // Testing busy_ rather than quit_ lets a piece handed over just before destruction still
        // be written.
        if (!busy_) return;  // quit with nothing left to write
        platform::OutputFile* const output = output_;
        const unsigned char* const data = data_;
        const size_t size = size_;
        lock.unlock();
        const bool written = output->Write(data, size);
        lock.lock();
        if (!written) failed_ = true;
        busy_ = false;
        changed_.notify_all();
    }
}
