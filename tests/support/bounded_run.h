#pragma once
// Runs work on a thread of its own and waits for it for a bounded time, so
// that work that hangs fails its test within seconds, never at CTest's
// time-out. Such work cannot be stopped from outside: the process then ends
// at once with a message that names it, instead of running on.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

inline std::string RunBounded(const std::string& what, int seconds, std::function<std::string()> work) {
    auto promise = std::make_shared<std::promise<std::string>>();
    std::future<std::string> result = promise->get_future();
    std::thread([promise, work = std::move(work)] {
        try {
            promise->set_value(work());
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    }).detach();
    if (result.wait_for(std::chrono::seconds(seconds)) == std::future_status::timeout) {
        std::fprintf(stderr, "%s: still running after %d s\n", what.c_str(), seconds);
        std::fflush(stderr);
        std::_Exit(1);
    }
    return result.get();
}
