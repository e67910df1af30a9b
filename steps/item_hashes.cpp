/*
 * Hashes many files at once. The caller and a pool of threads draw indexes from one shared
 * counter, and each digest goes into the slot of its own path, so the results keep the order of
 * the paths whichever thread finishes first. A file that fails leaves its slot empty and the
 * others go on.
 */
#include "steps/item_hashes.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/cores.h"
#include "platform/file_system.h"

namespace {

// Hashing is bound by the disk well before this many threads.
constexpr unsigned kMostHashThreads = 16;

std::optional<ItemDigest> HashFile(const std::string& path) {
    platform::InputFile file;
    if (path.empty() || !file.Open(path)) return std::nullopt;
    ItemHash hash;
    std::vector<char> buffer(256 * 1024);
    for (uint64_t at = 0; at < file.Size();) {
        const int64_t got = file.ReadAt(at, buffer.data(), buffer.size());
        // A read of 0 bytes before Size() is reached fails the file too; otherwise at would stand
        // still and the loop never end.
        if (got <= 0) return std::nullopt;
        hash.Add(buffer.data(), static_cast<size_t>(got));
        at += static_cast<uint64_t>(got);
    }
    return hash.Final();
}

}  // namespace

std::vector<std::optional<ItemDigest>> HashFiles(const std::vector<std::string>& paths) {
    std::vector<std::optional<ItemDigest>> digests(paths.size());
    std::atomic<size_t> next{0};
    const auto work = [&] {
        // The atomic increment hands each index to one thread only, so no two write the same slot
        // and digests needs no lock.
        for (size_t at; (at = next++) < paths.size();) digests[at] = HashFile(paths[at]);
    };
    const unsigned threads = std::min<unsigned>({platform::UsableCores(), kMostHashThreads,
                                                 static_cast<unsigned>(std::max<size_t>(paths.size(), 1))});
    // The caller is one of the workers, so the pool starts at 1: 3 paths on 8 cores give 2 pool
    // threads and the caller.
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < threads; ++i) pool.emplace_back(work);
    work();
    for (std::thread& thread : pool) thread.join();
    return digests;
}
