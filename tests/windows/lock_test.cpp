// The single-copy lock on Windows: held against other handles and other
// processes, gone with a killed process, and never placed in a folder that
// is not the user's own. Each test points the lock's folder variable at a
// private folder of its own; a child process playing "lock holder" is the
// other process.
#include "instance_lock.h"

#include "child_process.h"
#include "test_system.h"
#include "test_system_windows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using testsupport::kLockFolderVariable;

namespace {

// The kit's lock, released when it goes out of scope (the kit itself
// releases it in EndKit), so that each test's folder can be removed.
struct InstanceLock : kit::InstanceLock {
    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock() { Release(); }
};

// What the lock holder reports: it took the lock, or it is held elsewhere.
constexpr char kTaken = '0';
constexpr char kHeldElsewhere = '1';

// Long enough for any start-up or end, so that a hang fails rather than
// blocks.
constexpr std::chrono::seconds kTimeout{60};

// A child that takes the lock, reports the result and then holds it until
// it is killed.
int HoldLock()
{
    InstanceLock lock;
    const bool taken = lock.Acquire() == InstanceLock::Result::Acquired;
    if (!testsupport::ReportToParent(taken ? kTaken : kHeldElsewhere)) return 3;
    testsupport::WaitForParent();
    return 0;
}

const char* const kLockHolder = testsupport::RegisterChildRole("lock holder", &HoldLock) ? "lock holder" : nullptr;

class WindowsLock : public testing::Test {
protected:
    void SetUp() override
    {
        saved_ = testsupport::EnvironmentValue(kLockFolderVariable);
        folder_ = testsupport::MakePrivateFolder("lock-test-");
        ASSERT_FALSE(folder_.empty());
        UseFolder(folder_);
    }

    void TearDown() override
    {
        testsupport::SetEnvironment(kLockFolderVariable, saved_);
        std::error_code ignored;
        if (!folder_.empty()) fs::remove_all(folder_, ignored);
    }

    // Children started later take the folder from this process.
    static void UseFolder(const fs::path& folder)
    {
        testsupport::SetEnvironment(kLockFolderVariable, testsupport::Utf8(folder));
    }

    // True when two locks in this process can both be taken: the program
    // runs without a lock.
    static bool RunsWithoutLock()
    {
        InstanceLock first;
        InstanceLock second;
        return first.Acquire() == InstanceLock::Result::Acquired &&
               second.Acquire() == InstanceLock::Result::Acquired;
    }

    fs::path folder_;

private:
    std::string saved_;
};

TEST_F(WindowsLock, HeldAgainstASecondHandleUntilReleased)
{
    EXPECT_EQ(InstanceLock::Folder(), testsupport::Utf8(folder_));
    InstanceLock first;
    InstanceLock second;
    ASSERT_EQ(first.Acquire(), InstanceLock::Result::Acquired);
    EXPECT_TRUE(fs::is_regular_file(folder_ / "honopiriemura.lock"));
    EXPECT_EQ(second.Acquire(), InstanceLock::Result::HeldElsewhere);
    first.Release();
    EXPECT_EQ(second.Acquire(), InstanceLock::Result::Acquired);
    EXPECT_EQ(first.Acquire(), InstanceLock::Result::HeldElsewhere);
}

TEST_F(WindowsLock, HeldAgainstThisProcessByAnotherAndGoneWhenItIsKilled)
{
    testsupport::ChildProcess other(kLockHolder);
    ASSERT_TRUE(other.Started());
    ASSERT_EQ(other.NextReport(kTimeout), kTaken);
    InstanceLock lock;
    EXPECT_EQ(lock.Acquire(), InstanceLock::Result::HeldElsewhere);
    // Killed, as a crash or the task manager would.
    other.Kill();
    const std::optional<testsupport::Ending> ending = other.Wait(kTimeout);
    ASSERT_TRUE(ending.has_value()) << "the killed copy must end";
    ASSERT_TRUE(ending->killed);
    EXPECT_EQ(lock.Acquire(), InstanceLock::Result::Acquired);

    testsupport::ChildProcess refused(kLockHolder);
    EXPECT_EQ(refused.NextReport(kTimeout), kHeldElsewhere) << "a copy started while this one holds the lock";
}

TEST_F(WindowsLock, NoLockWhereTheFolderCannotBeUsed)
{
    std::ofstream(folder_ / "a-file") << "not a folder";
    fs::create_directory(L"lock-folder");
    const struct {
        const char* what;
        fs::path folder;
    } cases[] = {
        {"missing", folder_ / "missing"},
        {"a file", folder_ / "a-file"},
        {"relative", L"lock-folder"},
        {"unset", L""},
    };
    for (const auto& c : cases) {
        UseFolder(c.folder);
        EXPECT_EQ(InstanceLock::Folder(), "") << c.what;
        EXPECT_TRUE(RunsWithoutLock()) << c.what;
    }
    fs::remove(L"lock-folder");

    // A folder where the lock file should be.
    UseFolder(folder_);
    fs::create_directory(folder_ / "honopiriemura.lock");
    EXPECT_TRUE(RunsWithoutLock()) << "the lock file is a folder";
}

TEST_F(WindowsLock, NoLockInALinkedFolder)
{
    // Wine makes no symbolic links of its own: under wine the build makes
    // the link (a POSIX one, which wine shows as a reparse point) and names
    // it in HONO_LINKED_FOLDER.
    fs::path linked = testsupport::PathFromUtf8(testsupport::EnvironmentValue("HONO_LINKED_FOLDER"));
    if (linked.empty()) {
        linked = folder_ / "linked";
        fs::create_directory(folder_ / "target");
        if (testsupport::MakeSymbolicLink(linked, folder_ / "target", true) != ERROR_SUCCESS)
            GTEST_SKIP() << "this system makes no symbolic links here";
    }
    const DWORD attributes = GetFileAttributesW(linked.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    ASSERT_NE(attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    ASSERT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    UseFolder(linked);
    EXPECT_EQ(InstanceLock::Folder(), "");
    EXPECT_TRUE(RunsWithoutLock());
}

TEST_F(WindowsLock, NoLockThroughALinkedLockFile)
{
    const fs::path elsewhere = folder_ / "elsewhere";
    std::ofstream(elsewhere) << "";
    if (testsupport::MakeSymbolicLink(folder_ / "honopiriemura.lock", elsewhere, false) != ERROR_SUCCESS)
        GTEST_SKIP() << "this system makes no symbolic links here";
    EXPECT_EQ(InstanceLock::Folder(), testsupport::Utf8(folder_));
    EXPECT_TRUE(RunsWithoutLock());
}

bool RunsElevated()
{
    unsigned char group[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof group;
    BOOL member = FALSE;
    return CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, group, &size) &&
           CheckTokenMembership(nullptr, group, &member) && member;
}

TEST_F(WindowsLock, NoLockInAFolderOfSomeoneElse)
{
    if (testsupport::GiveFolderTo(folder_, WinWorldSid) != ERROR_SUCCESS)
        GTEST_SKIP() << "this process may not give a folder away";
    EXPECT_EQ(InstanceLock::Folder(), "");
    EXPECT_TRUE(RunsWithoutLock());
}

// The Administrators group owns what an elevated administrator makes: such
// a folder is ours exactly while this process runs elevated.
TEST_F(WindowsLock, AFolderOfTheAdministratorsIsOursWhenElevated)
{
    if (testsupport::GiveFolderTo(folder_, WinBuiltinAdministratorsSid) != ERROR_SUCCESS)
        GTEST_SKIP() << "this process may not give a folder away";
    EXPECT_EQ(InstanceLock::Folder(), RunsElevated() ? testsupport::Utf8(folder_) : "");
    EXPECT_EQ(RunsWithoutLock(), !RunsElevated());
}

}  // namespace
