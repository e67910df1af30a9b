#pragma once
// A helper thread that writes one buffer into a file while its owner fills
// the next: the copy into the page cache runs beside the inflating.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "platform/file_system.h"

class WriteBehind {
public:
    WriteBehind() = default;
    ~WriteBehind();  // ends the thread; nothing may be handed over then
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Hands size bytes at data over to be written to output, after waiting
    // until the piece handed over before is written: data stays untouched
    // until the next Hand or Finish returns. The thread starts with the first
    // piece. False once a write for this file has failed.
    bool Hand(platform::OutputFile& output, const unsigned char* data, size_t size);

    // Waits until every piece handed over is written; false when any write
    // since the last Finish failed. Called for every file handed pieces of,
    // before it is closed.
    bool Finish();

private:
    void Run();
    void WaitIdle(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable changed_;
    platform::OutputFile* output_ = nullptr;  // set with a piece, by the owner
    const unsigned char* data_ = nullptr;
    size_t size_ = 0;
    bool busy_ = false;    // a piece is handed over and not yet written
    bool failed_ = false;  // a write since the last Finish failed
    bool quit_ = false;
    std::thread thread_;
};
