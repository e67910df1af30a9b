// One updater per program folder: the lock as every system keeps it.

#include "platform/folder_lock.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace {

using Outcome = platform::FolderLock::Outcome;

TEST(FolderLock, IsHeldByOneAtATimeAndFreeOnceLetGo) {
    TempFolder folder;
    platform::FolderLock first, second;
    ASSERT_EQ(first.Take(folder.path()), Outcome::Taken);
    // Both objects live in this one process, so the lock must exclude by object, not merely by
    // process.
    EXPECT_EQ(second.Take(folder.path()), Outcome::Busy);
    first.Release();
    EXPECT_EQ(second.Take(folder.path()), Outcome::Taken);
}

TEST(FolderLock, GoesWithItsObjectAndLeavesNothingBehind) {
    TempFolder folder;
    {
        // No Release here: the end of the scope alone must free the folder.
        platform::FolderLock lock;
        ASSERT_EQ(lock.Take(folder.path()), Outcome::Taken);
    }
    platform::FolderLock next;
    EXPECT_EQ(next.Take(folder.path()), Outcome::Taken);
    // Let go before the check, so an empty folder shows that Release itself cleans up, without
    // waiting for the destructor.
    next.Release();
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(FolderLock, AMissingFolderIsNoLockToWaitFor) {
    TempFolder folder;
    platform::FolderLock lock;
    // Distinct from Busy, which means another holder.
    EXPECT_EQ(lock.Take(folder / "missing"), Outcome::Unavailable);
}

}  // namespace
