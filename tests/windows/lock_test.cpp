// The single-copy lock on Windows: held against other handles and other
// processes, gone with a killed process, and never placed in a folder that
// is not the user's own. Each test points LOCALAPPDATA at a fresh folder of
// its own; a copy of this program started with --hold-lock is the other
// process.
#include "instance_lock.h"

#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
namespace {

// The kit's lock, released when it goes out of scope (the kit itself
// releases it in EndKit), so that each test's folder can be removed.
struct InstanceLock : kit::InstanceLock {
    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock() { Release(); }
};

constexpr const char* kHoldLock = "--hold-lock";

// A copy of this program that takes the lock, reports the result on its
// standard output as one byte ('0' taken, '1' held elsewhere) and then
// waits until it is killed.
int HoldLock()
{
    InstanceLock lock;
    const char report = lock.Acquire() == InstanceLock::Result::Acquired ? '0' : '1';
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), &report, 1, &written, nullptr);
    Sleep(INFINITE);
    return 0;
}

class OtherCopy {
public:
    // Starts the copy and gives its report, or 0 when it ended without one.
    char Start()
    {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE readEnd = nullptr;
        HANDLE writeEnd = nullptr;
        if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return 0;
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

        std::wstring self(MAX_PATH * 4, L'\0');
        self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
        std::wstring commandLine = L"\"" + self + L"\" --hold-lock";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = writeEnd;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION started{};
        const bool ok = CreateProcessW(self.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                       nullptr, &startup, &started);
        CloseHandle(writeEnd);
        char report = 0;
        if (ok) {
            process_ = started.hProcess;
            CloseHandle(started.hThread);
            DWORD read = 0;
            // Ends with nothing read when the copy ends without a report.
            if (!ReadFile(readEnd, &report, 1, &read, nullptr) || read != 1) report = 0;
        }
        CloseHandle(readEnd);
        return report;
    }

    // Kills the copy, as a crash or the task manager would, and waits until
    // it is gone.
    void Kill()
    {
        if (process_ == nullptr) return;
        TerminateProcess(process_, 9);
        WaitForSingleObject(process_, 60000);
        CloseHandle(process_);
        process_ = nullptr;
    }

    ~OtherCopy() { Kill(); }

private:
    HANDLE process_ = nullptr;
};

class WindowsLock : public testing::Test {
protected:
    void SetUp() override
    {
        saved_.resize(32767);
        const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", saved_.data(), 32767);
        hadSaved_ = length > 0;
        saved_.resize(length);
        static int count = 0;
        folder_ = fs::temp_directory_path() /
                  ("lock-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count));
        ASSERT_TRUE(fs::create_directory(folder_)) << folder_;
        UseFolder(folder_.wstring());
    }

    void TearDown() override
    {
        SetEnvironmentVariableW(L"LOCALAPPDATA", hadSaved_ ? saved_.c_str() : nullptr);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    static void UseFolder(const std::wstring& folder) { SetEnvironmentVariableW(L"LOCALAPPDATA", folder.c_str()); }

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
    std::wstring saved_;
    bool hadSaved_ = false;
};

TEST_F(WindowsLock, HeldAgainstASecondHandleUntilReleased)
{
    EXPECT_EQ(InstanceLock::Folder(), folder_.string());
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
    OtherCopy other;
    ASSERT_EQ(other.Start(), '0');
    InstanceLock lock;
    EXPECT_EQ(lock.Acquire(), InstanceLock::Result::HeldElsewhere);
    other.Kill();
    EXPECT_EQ(lock.Acquire(), InstanceLock::Result::Acquired);

    OtherCopy refused;
    EXPECT_EQ(refused.Start(), '1') << "a copy started while this one holds the lock";
}

TEST_F(WindowsLock, NoLockWhereTheFolderCannotBeUsed)
{
    std::ofstream(folder_ / "a-file") << "not a folder";
    fs::create_directory(L"lock-folder");
    const struct {
        const char* what;
        std::wstring folder;
    } cases[] = {
        {"missing", (folder_ / "missing").wstring()},
        {"a file", (folder_ / "a-file").wstring()},
        {"relative", L"lock-folder"},
        {"empty", L""},
    };
    for (const auto& c : cases) {
        UseFolder(c.folder);
        EXPECT_EQ(InstanceLock::Folder(), "") << c.what;
        EXPECT_TRUE(RunsWithoutLock()) << c.what;
    }
    fs::remove(L"lock-folder");

    // A folder where the lock file should be.
    UseFolder(folder_.wstring());
    fs::create_directory(folder_ / "honopiriemura.lock");
    EXPECT_TRUE(RunsWithoutLock()) << "the lock file is a folder";
}

// A symbolic link at PATH to TARGET, or false where this system makes none:
// wine, for one, says it made one and makes a plain file.
bool MakeLink(const fs::path& path, const fs::path& target, DWORD flags)
{
    CreateSymbolicLinkW(path.c_str(), target.c_str(), flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

TEST_F(WindowsLock, NoLockInALinkedFolder)
{
    // Under wine the build makes the link (a POSIX one, which wine shows as
    // a reparse point) and names it in HONO_LINKED_FOLDER.
    fs::path linked = folder_ / "linked";
    if (const char* made = std::getenv("HONO_LINKED_FOLDER"); made != nullptr) {
        linked = made;
    } else {
        fs::create_directory(folder_ / "target");
        if (!MakeLink(linked, folder_ / "target", SYMBOLIC_LINK_FLAG_DIRECTORY))
            GTEST_SKIP() << "this system makes no symbolic links here";
    }
    const DWORD attributes = GetFileAttributesW(linked.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    ASSERT_NE(attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    ASSERT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    UseFolder(linked.wstring());
    EXPECT_EQ(InstanceLock::Folder(), "");
    EXPECT_TRUE(RunsWithoutLock());
}

TEST_F(WindowsLock, NoLockThroughALinkedLockFile)
{
    const fs::path elsewhere = folder_ / "elsewhere";
    std::ofstream(elsewhere) << "";
    if (!MakeLink(folder_ / "honopiriemura.lock", elsewhere, 0))
        GTEST_SKIP() << "this system makes no symbolic links here";
    EXPECT_EQ(InstanceLock::Folder(), folder_.string());
    EXPECT_TRUE(RunsWithoutLock());
}

// Gives the folder to the owner of that type, or returns false where this
// process may not (wine says it did, and does not).
bool SetOwner(const fs::path& folder, WELL_KNOWN_SID_TYPE type)
{
    unsigned char sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    if (!CreateWellKnownSid(type, nullptr, sid, &size)) return false;
    std::wstring path = folder.wstring();
    if (SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, sid, nullptr, nullptr,
                              nullptr) != ERROR_SUCCESS)
        return false;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const bool given = EqualSid(owner, sid);
    LocalFree(descriptor);
    return given;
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
    if (!SetOwner(folder_, WinWorldSid)) GTEST_SKIP() << "this process may not give a folder away";
    EXPECT_EQ(InstanceLock::Folder(), "");
    EXPECT_TRUE(RunsWithoutLock());
}

// The Administrators group owns what an elevated administrator makes: such
// a folder is ours exactly while this process runs elevated.
TEST_F(WindowsLock, AFolderOfTheAdministratorsIsOursWhenElevated)
{
    if (!SetOwner(folder_, WinBuiltinAdministratorsSid)) GTEST_SKIP() << "this process may not give a folder away";
    EXPECT_EQ(InstanceLock::Folder(), RunsElevated() ? folder_.string() : "");
    EXPECT_EQ(RunsWithoutLock(), !RunsElevated());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], kHoldLock) == 0) return HoldLock();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
