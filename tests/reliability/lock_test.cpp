// The single-copy lock after a copy is killed: nothing it leaves behind may
// keep the next copy from starting. Each copy is a child process with the
// real kit on SDL's dummy video driver and a runtime folder private to the
// test, so the lock file is the test's own.
#include "kit.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

class KilledCopy : public testing::Test {
protected:
    void SetUp() override
    {
        std::string folder = (fs::temp_directory_path() / "lock-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        runtime_ = folder;
    }
    void TearDown() override
    {
        if (holder_ > 0) {
            kill(holder_, SIGKILL);
            waitpid(holder_, nullptr, 0);
        }
        fs::remove_all(runtime_);
    }

    // Starts a copy of the kit in a child. It writes StartKit's result to the
    // pipe as one byte ('0' or '-'); a copy that holds on sleeps until it is
    // killed, any other ends the kit and exits.
    pid_t StartCopy(bool holdOn, int (&pipeFds)[2])
    {
        if (pipe(pipeFds) != 0) return -1;
        const pid_t child = fork();
        if (child != 0) {
            close(pipeFds[1]);
            return child;
        }
        close(pipeFds[0]);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        const int started = StartKit();
        const char report = started == 0 ? '0' : '-';
        if (write(pipeFds[1], &report, 1) != 1) _exit(3);
        if (started == 0 && holdOn) {
            for (;;) pause();
        }
        if (started == 0) EndKit();
        // Leave at once: the child's copy of the test process has nothing
        // more to do, and its exit handlers belong to the parent.
        _exit(0);
    }

    // The byte the child reports, or 0 if it ended without one; waits long
    // enough for any start-up (60 s) so a hang fails instead of blocking.
    static char Report(int readFd)
    {
        pollfd p{readFd, POLLIN, 0};
        char c = 0;
        if (poll(&p, 1, 60000) == 1 && read(readFd, &c, 1) != 1) c = 0;
        close(readFd);
        return c;
    }

    // Runs a copy to its end and gives its report.
    char RunCopy()
    {
        int fds[2];
        const pid_t child = StartCopy(false, fds);
        if (child < 0) return 0;
        const char report = Report(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? report : 0;
    }

    fs::path runtime_;
    pid_t holder_ = -1;
};

TEST_F(KilledCopy, LeavesNothingThatBlocksTheNextCopy)
{
    int fds[2];
    holder_ = StartCopy(true, fds);
    ASSERT_GT(holder_, 0);
    ASSERT_EQ(Report(fds[0]), '0') << "the first copy must start";
    EXPECT_TRUE(fs::exists(runtime_ / "honopiriemura.lock"));

    EXPECT_EQ(RunCopy(), '-') << "a second copy beside the first must not start";

    ASSERT_EQ(kill(holder_, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(holder_, &status, 0), holder_);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    holder_ = -1;

    // The killed copy's lock file is still there, and must not matter.
    EXPECT_TRUE(fs::exists(runtime_ / "honopiriemura.lock"));
    EXPECT_EQ(RunCopy(), '0') << "the next copy must start";
    EXPECT_EQ(RunCopy(), '0') << "and so must the one after it";
}

}  // namespace
