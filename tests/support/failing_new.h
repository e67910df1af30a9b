#pragma once
// Replaces the global operator new of the test executable that includes this
// header (so exactly one source file of it may): inside a FailingAllocations
// scope, requests of at least the given size throw std::bad_alloc on this
// thread, as when memory runs out; inside a FailingArrayOnce scope, the next
// new[] of exactly the given size throws, on whichever thread it comes.

#include <atomic>
#include <cstdlib>
#include <new>

namespace failing_new {
inline size_t& Threshold() {
    static thread_local size_t threshold = 0;  // 0: nothing fails
    return threshold;
}
inline std::atomic<size_t>& FailingArraySize() {
    static std::atomic<size_t> size{0};  // 0: nothing fails
    return size;
}
}  // namespace failing_new

class FailingAllocations {
public:
    explicit FailingAllocations(size_t fromSize) { failing_new::Threshold() = fromSize; }
    ~FailingAllocations() { failing_new::Threshold() = 0; }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};

class FailingArrayOnce {
public:
    explicit FailingArrayOnce(size_t size) { failing_new::FailingArraySize() = size; }
    ~FailingArrayOnce() { failing_new::FailingArraySize() = 0; }
    FailingArrayOnce(const FailingArrayOnce&) = delete;
    FailingArrayOnce& operator=(const FailingArrayOnce&) = delete;
};

// The replacements pair malloc with free themselves, which the compiler
// cannot see through inlining.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
    const size_t threshold = failing_new::Threshold();
    if (threshold != 0 && size >= threshold) throw std::bad_alloc();
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    size_t failing = size;
    if (size != 0 && failing_new::FailingArraySize().compare_exchange_strong(failing, 0)) throw std::bad_alloc();
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

#pragma GCC diagnostic pop
