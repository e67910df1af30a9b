#pragma once
// Unpacking a whole archive with its items written side by side.
//
// The calling thread alone drives the handle: it looks every item up in
// archive order (GetZipItem, so lastUnzipResult is written by it alone) and
// hands the records to a small pool of threads, each with its own read
// windows on the archive's descriptor and its own buffers. What lands on disk
// and the codes are those of GetZipItem and UnzipItem called for each index
// in turn:
// - items whose paths are the same, or one a folder of the other, are
//   written one after the other in archive order, so the later of two items
//   of one name wins and a folder is made before the files in it;
// - at most a few items per thread are on their way at a time, so memory
//   does not grow with the archive.

#include <cstdint>
#include <functional>

#include "zip/zip_reader.h"

// Threads worth unpacking on: the cores this process may run on, at most 8.
unsigned UnpackThreadCount();

// Writes every item below the handle's base folder on up to threads threads
// (never more than there are items; with one, all on the calling thread),
// calling unpacked(done, total) on the calling thread as items are through,
// last with done = total. ZIP_OK when every item was written, else the code
// of the first item in archive order that failed. An exception on any
// thread stops the writing and is thrown again here, once every thread has
// stopped.
using UnpackedItems = std::function<void(int32_t done, int32_t total)>;
ZipResult UnzipAllItems(ZipHandle* handle, unsigned threads, const UnpackedItems& unpacked = {});
