#pragma once
// The package file as a download sink: created (or truncated) when the
// transfer starts, so a server that never answers leaves no file.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "steps/download_sink.h"

class FileSink : public IDownloadSink {
public:
    explicit FileSink(std::string destination);
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    bool SetLength(uint64_t length) override;  // false when the file cannot be opened
    bool Add(const char* data, size_t size) override;
    // Closes the file and deletes it: a partial package must not stay behind.
    void Remove();

private:
    struct Closer {
        void operator()(FILE* file) const { std::fclose(file); }
    };
    std::string destination_;
    std::vector<char> buffer_;  // outlives the file, which flushes into it
    std::unique_ptr<FILE, Closer> file_;
};
