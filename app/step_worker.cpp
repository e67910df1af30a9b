/*
 * Hands tasks from callers to one thread through a queue guarded by a mutex; the thread sleeps
 * until there is a task or it must quit.
 */
#include "app/step_worker.h"

#include <utility>

StepWorker::StepWorker() : thread_([this] { Serve(); }) {}

StepWorker::~StepWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        tasks_.clear();
    }
    wake_.notify_one();
    thread_.join();
}

void StepWorker::Run(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void StepWorker::Serve() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || !tasks_.empty(); });
            if (quit_) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Outside the lock, so Run can queue more while this task is still working.
        task();
    }
}
