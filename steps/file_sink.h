#pragma once
// The package file as a download sink: created (or truncated) when the
// transfer starts, so a server that never answers leaves no file. A package
// that cannot be stored whole is not kept. A transfer that broke off may go
// on into the same file (a resumed download), or start it again.

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "steps/download_sink.h"

class FileSink : public IDownloadSink {
public:
    explicit FileSink(std::string destination);
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    // False when the announced length exceeds the free space of the
    // destination's file system (no file is made; a free space that cannot
    // be learnt refuses nothing), or the file cannot be opened. Once the
    // file is open, later calls (the tries that resume it) keep it as it is.
    bool SetLength(uint64_t length) override;
    // False once a write fails (a full disk): the transfer stops there.
    bool Add(const char* data, size_t size) override;

    // Closes the file; true when everything added is in it. Otherwise (a
    // failed write or write-back, or no file at all) a file made is removed,
    // so no part of a package is left to unpack and the room is given back.
    bool KeepWhole();
    // Closes the file and deletes it: a partial package must not stay behind.
    void Remove();
    // Empties a file made, for a transfer that starts again from byte 0;
    // the room is not looked at again.
    void Restart();

private:
    bool Open();   // created or emptied
    bool Flush();  // what the buffer holds, into the file

    std::string destination_;
    std::vector<char> buffer_;  // added, not yet written
    platform::OutputFile file_;
    bool made_ = false;
    bool failed_ = false;
};
