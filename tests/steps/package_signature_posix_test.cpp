// The signed download onto a disk too small for the package, which only a
// Linux mount namespace of the test's own can give without touching the
// machine.

#include <gtest/gtest.h>

#include <string>

#include "net/isolated_child.h"
#include "platform/file_system.h"
#include "res/window_texts.h"
#include "signed_download_test.h"
#include "steps/package_signature.h"

namespace {

// A package the work folder's disk could not keep (a 1 MiB tmpfs of the
// test's own) is not the one the signature vouches for, whatever it says.
TEST_F(SignedDownloadTest, PackageTheDiskCouldNotKeepIsRefused) {
    Publish(vendor, false, std::string(2 << 20, 'p'));
    const std::string disk = work.path() + "/PatchTemp";
    // The server's thread is started in the child, which alone then has threads.
    const IsolatedRun run = RunOnSmallDisk(disk, "1m", [this, &disk] {
        const StepOutcome outcome = Download(disk);
        return std::string(outcome == StepOutcome::Stop ? "stopped" : "went on") +
               (host.errors == std::vector<std::string>{res::WindowText(res::Text::SignatureNotVerified)}
                    ? ", refused"
                    : "") +
               (platform::PathExists(disk + "/p.zip") ? ", file kept" : ", no file");
    });
    if (!run.permitted) GTEST_SKIP() << "mount namespaces are not permitted here (needs CAP_SYS_ADMIN)";
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.output, "stopped, refused, no file");
    EXPECT_EQ(Messages(log.tail), (std::vector<std::string>{kReleaseLine, "signature refused : the package file was "
                                                                          "not written whole; key " + KeyId(vendor) +
                                                                          ", signature's key " + KeyId(vendor)}));
}

}  // namespace
