// The single-copy lock after a copy is killed: nothing it leaves behind may
// keep the next copy from starting. Each copy is a child process with the
// real kit on SDL's dummy video driver and a lock folder private to the
// test, so the lock file is the test's own.
#include "kit_copies.h"
#include "test_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using testsupport::kRefused;
using testsupport::kStarted;
using testsupport::kStartUpTimeout;

namespace {

class KilledCopy : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = testsupport::MakePrivateFolder("lock-test-");
        ASSERT_FALSE(folder_.empty());
        copies_ = {{"SDL_VIDEODRIVER", "dummy"}, {testsupport::kLockFolderVariable, testsupport::Utf8(folder_)}};
    }
    void TearDown() override
    {
        holder_.reset();   // kills it where it still runs
        fs::remove_all(folder_);
    }

    fs::path folder_;
    testsupport::Environment copies_;
    std::unique_ptr<testsupport::ChildProcess> holder_;
};

TEST_F(KilledCopy, LeavesNothingThatBlocksTheNextCopy)
{
    holder_ = std::make_unique<testsupport::ChildProcess>(testsupport::kKitHolder, copies_);
    ASSERT_TRUE(holder_->Started());
    ASSERT_EQ(holder_->NextReport(kStartUpTimeout), kStarted) << "the first copy must start";
    EXPECT_TRUE(fs::exists(folder_ / "honopiriemura.lock"));

    EXPECT_EQ(testsupport::RunKitCopy(copies_), kRefused) << "a second copy beside the first must not start";

    holder_->Kill();
    const std::optional<testsupport::Ending> ending = holder_->Wait(kStartUpTimeout);
    ASSERT_TRUE(ending.has_value()) << "the killed copy must end";
    ASSERT_TRUE(ending->killed);

    // The killed copy's lock file is still there, and must not matter.
    EXPECT_TRUE(fs::exists(folder_ / "honopiriemura.lock"));
    EXPECT_EQ(testsupport::RunKitCopy(copies_), kStarted) << "the next copy must start";
    EXPECT_EQ(testsupport::RunKitCopy(copies_), kStarted) << "and so must the one after it";
}

}  // namespace
