#pragma once
// The one worker thread: runs the tasks it is given one at a time, in order.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class StepWorker {
public:
    StepWorker();
    // Lets the running task end, drops those not yet begun, joins the thread.
    ~StepWorker();
    StepWorker(const StepWorker&) = delete;
    StepWorker& operator=(const StepWorker&) = delete;

    void Run(std::function<void()> task);

private:
    void Serve();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool quit_ = false;
    std::thread thread_;  // last: it starts once the rest is there
};
