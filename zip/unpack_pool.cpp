#include "zip/unpack_pool.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/cores.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "zip/buffered_copy.h"
#include "zip/item_writer.h"
#include "zip/zip_reader_state.h"

namespace {

constexpr unsigned kMaxThreads = 8;
constexpr unsigned kJobsPerThread = 4;  // on their way at a time: enough to keep every thread busy

// The path an item writes to, as the file layer reads it: "\" and "/" alike,
// empty and "." steps dropped, ".." taken back: a\\./b/ -> a/b; each step as
// the file system tells names apart, so that Data/A.txt and data/a.TXT are
// one path where case makes no difference. A name that climbs above the
// base folder gives "", which is a folder of every path, so that its item
// waits for all others.
std::string PathKey(const std::string& name) {
    std::vector<std::string> steps;
    if (!platform::WalkRelativePath(name, steps)) return std::string();
    std::string key;
    for (const std::string& step : steps) key += (key.empty() ? "" : "/") + platform::NameKey(step);
    return key;
}

// folder/x, folder/x/y and the like lie below folder; everything lies below "".
bool LiesBelow(const std::string& path, const std::string& folder) {
    return folder.empty() ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

// Two items that must not be written at the same time: the same path, or
// one a folder along the other's path.
bool Collide(const std::string& a, const std::string& b) { return a == b || LiesBelow(a, b) || LiesBelow(b, a); }

struct Job {
    bool busy = false;  // handed to the pool and not yet written
    int32_t index = 0;
    ZipEntry record;
    ItemFacts facts;
    std::string name;
    std::string key;
};

// The pool's threads and the jobs on their way, all behind one lock.
class UnpackPool {
public:
    UnpackPool(ZipReader& reader, unsigned threads) : base_(reader.baseFolder), jobs_(threads * kJobsPerThread), freeJobs_(jobs_.size()) {
        queue_.reserve(jobs_.size());
        // Every buffer is made here, on the driving thread, before any thread starts.
        for (unsigned i = 0; i < threads; ++i) copies_.push_back(std::make_unique<BufferedCopy>(reader.archive.File()));
    }

    // Apart from the constructor, so that threads started before one that
    // cannot be are stopped again by the destructor.
    void Start() {
        for (const auto& copy : copies_) threads_.emplace_back(&UnpackPool::Work, this, copy.get());
    }

    // Stops the threads when the driver leaves early: jobs not yet taken are dropped.
    ~UnpackPool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
            queue_.clear();
        }
        work_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

    // Waits for a free job that collides with no job on its way, then hands the
    // item over. False when a thread has stopped on an exception.
    bool Hand(int32_t index, const ZipEntry& record, const ItemFacts& facts, const std::string& name) {
        std::string key = PathKey(name);
        std::unique_lock<std::mutex> lock(mutex_);
        Job* job = nullptr;
        for (;;) {
            if (error_) return false;
            bool collides = false;
            job = Free(key, collides);
            if (job != nullptr) break;
            // A collision waits for the next job to end; a full pool for half
            // its jobs, not for each one: the threads keep the rest meanwhile.
            WaitForFreeJobs(lock, collides ? freeJobs_ + 1 : jobs_.size() / 2);
        }
        job->busy = true;
        --freeJobs_;
        job->index = index;
        job->record = record;
        job->facts = facts;
        job->name = name;
        job->key = std::move(key);
        queue_.push_back(job);
        lock.unlock();
        work_.notify_one();
        return true;
    }

    // A result the driver found itself, for an item it never handed over.
    void Note(int32_t index, ZipResult result) {
        std::lock_guard<std::mutex> lock(mutex_);
        NoteLocked(index, result);
    }

    // Items through so far.
    int32_t Done() {
        std::lock_guard<std::mutex> lock(mutex_);
        return through_;
    }

    // Waits until every job handed over is written; throws what stopped a thread.
    ZipResult Finish() {
        std::unique_lock<std::mutex> lock(mutex_);
        WaitForFreeJobs(lock, jobs_.size());
        if (error_) std::rethrow_exception(error_);
        return firstFailure_;
    }

private:
    // A job the item may take: none while any job on its way collides with it.
    Job* Free(const std::string& key, bool& collides) {
        Job* free = nullptr;
        for (Job& job : jobs_) {
            if (!job.busy) {
                if (free == nullptr) free = &job;
            } else if (Collide(job.key, key)) {
                collides = true;
                return nullptr;
            }
        }
        return free;
    }

    void WaitForFreeJobs(std::unique_lock<std::mutex>& lock, size_t count) {
        wakeAt_ = count;
        done_.wait(lock, [&] { return error_ || freeJobs_ >= count; });
        wakeAt_ = SIZE_MAX;
    }

    void NoteLocked(int32_t index, ZipResult result) {
        ++through_;
        if (result != ZIP_OK && index < firstFailureIndex_) {
            firstFailureIndex_ = index;
            firstFailure_ = result;
        }
    }

    void Work(BufferedCopy* copy) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return closed_ || !queue_.empty(); });
            if (queue_.empty()) return;
            Job* const job = queue_.front();
            queue_.erase(queue_.begin());
            lock.unlock();
            ZipResult result = ZIP_OK;
            std::exception_ptr error;
            try {
                result = WriteItemBelow(base_, job->record, job->facts, job->name, *copy);
            } catch (...) {
                error = std::current_exception();  // carried to the driver, which throws it on
            }
            lock.lock();
            if (error && !error_) error_ = error;
            NoteLocked(job->index, result);
            job->busy = false;
            ++freeJobs_;
            // Only the driver waits for jobs to end, and only for so many.
            if (freeJobs_ >= wakeAt_ || error_) done_.notify_one();
            if (error_) return;
        }
    }

    const std::string base_;
    std::mutex mutex_;
    std::condition_variable work_;  // a job is queued, or the pool closes
    std::condition_variable done_;  // a job has ended
    std::vector<Job> jobs_;
    size_t freeJobs_;
    size_t wakeAt_ = SIZE_MAX;  // free jobs the driver waits for; SIZE_MAX: it does not wait
    std::vector<Job*> queue_;  // handed over, in archive order, not yet taken
    bool closed_ = false;
    std::exception_ptr error_;
    int32_t through_ = 0;  // items written or failed
    int32_t firstFailureIndex_ = INT32_MAX;
    ZipResult firstFailure_ = ZIP_OK;
    std::vector<std::unique_ptr<BufferedCopy>> copies_;
    std::vector<std::thread> threads_;  // last: they end before what they use goes
};

void ClearEntry(ZipEntry& entry) {
    entry.index = 0;
    entry.name[0] = '\0';
    entry.uncompressedSize = 0;
}

ZipResult CountItems(ZipHandle* handle, int32_t& count) {
    ZipEntry entry;
    ClearEntry(entry);
    const ZipResult result = GetZipItem(handle, -1, entry);
    count = entry.index;
    return result;
}

// Each item in turn on the calling thread, as the step has always done.
ZipResult UnzipOneByOne(ZipHandle* handle, int32_t count, const UnpackedItems& unpacked) {
    ZipResult first = ZIP_OK;
    ZipEntry entry;
    for (int32_t index = 0; index < count; ++index) {
        ClearEntry(entry);
        GetZipItem(handle, index, entry);  // when it fails the name stays empty
        const ZipResult result = UnzipItem(handle, index, entry.name);
        if (first == ZIP_OK) first = result;
        if (unpacked) unpacked(index + 1, count);
    }
    return first;
}

}  // namespace

unsigned UnpackThreadCount() { return std::min(platform::UsableCores(), kMaxThreads); }

ZipResult UnzipAllItems(ZipHandle* handle, unsigned threads, const UnpackedItems& unpacked) {
    int32_t count = 0;
    const ZipResult counted = CountItems(handle, count);
    if (counted != ZIP_OK) return counted;
    threads = std::min<unsigned>(threads, static_cast<unsigned>(std::max(count, 0)));
    if (threads <= 1) return UnzipOneByOne(handle, count, unpacked);
    ZipReader& reader = *handle->reader;
    UnpackPool pool(reader, threads);
    pool.Start();
    ZipEntry entry;
    for (int32_t index = 0; index < count; ++index) {
        ClearEntry(entry);
        if (GetZipItem(handle, index, entry) != ZIP_OK) {
            // Written by nobody: UnzipItem finds the same failure and writes nothing.
            pool.Note(index, UnzipItem(handle, index, entry.name));
            continue;
        }
        if (!pool.Hand(index, entry, reader.cachedFacts, entry.name)) break;
        if (unpacked) unpacked(pool.Done(), count);
    }
    const ZipResult result = pool.Finish();
    if (unpacked) unpacked(count, count);
    return result;
}
