// Child processes on POSIX systems: a fork of the test process, two pipes
// (the child's reports, and one it waits on until the parent closes it),
// SIGKILL for a kill.
#include "child_process.h"
#include "child_roles.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <thread>

namespace testsupport {

struct ChildProcess::System {
    pid_t pid = -1;
    int reports = -1;   // read end of the pipe the child reports on
    int letGo = -1;     // write end of the pipe the child waits on
    std::optional<Ending> ending;
};

namespace {

// In the parent: its ends of every child's pipes, which a child forked
// later closes, so that only the parent keeps a child waiting.
std::set<int>& ParentEnds()
{
    static std::set<int> ends;
    return ends;
}

void CloseParentEnd(int& fd)
{
    if (fd < 0) return;
    ParentEnds().erase(fd);
    close(fd);
    fd = -1;
}

// In a child: its ends of the two pipes.
int reportFd = -1;
int waitFd = -1;

}  // namespace

std::optional<int> PlayChildRoleIfAsked()
{
    return std::nullopt;   // a child here is a fork, which plays its role at once
}

ChildProcess::ChildProcess(const std::string& role, const Environment& environment)
    : system_(std::make_unique<System>())
{
    int reports[2];
    int letGo[2];
    if (pipe(reports) != 0) return;
    if (pipe(letGo) != 0) {
        close(reports[0]);
        close(reports[1]);
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        for (const int fd : ParentEnds()) close(fd);
        close(reports[0]);
        close(letGo[1]);
        reportFd = reports[1];
        waitFd = letGo[0];
        for (const auto& [name, value] : environment) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        // Leave at once: the child's copy of the test process has nothing
        // more to do, and its exit handlers belong to the parent.
        _exit(PlayRole(role));
    }
    close(reports[1]);
    close(letGo[0]);
    if (pid < 0) {
        close(reports[0]);
        close(letGo[1]);
        return;
    }
    system_->pid = pid;
    system_->reports = reports[0];
    system_->letGo = letGo[1];
    ParentEnds().insert({reports[0], letGo[1]});
}

ChildProcess::~ChildProcess()
{
    if (Started() && !system_->ending) {
        Kill();
        while (!Wait(std::chrono::hours(1))) {
        }
    }
    CloseParentEnd(system_->reports);
    CloseParentEnd(system_->letGo);
}

bool ChildProcess::Started() const
{
    return system_->pid > 0;
}

std::optional<char> ChildProcess::NextReport(std::chrono::milliseconds timeout)
{
    if (system_->reports < 0) return std::nullopt;
    pollfd ready{system_->reports, POLLIN, 0};
    char byte = 0;
    if (poll(&ready, 1, static_cast<int>(timeout.count())) != 1 || read(system_->reports, &byte, 1) != 1)
        return std::nullopt;
    return byte;
}

void ChildProcess::LetGo()
{
    CloseParentEnd(system_->letGo);
}

void ChildProcess::Kill()
{
    if (Started() && !system_->ending) kill(system_->pid, SIGKILL);
}

std::optional<Ending> ChildProcess::Wait(std::chrono::milliseconds timeout)
{
    if (!Started() || system_->ending) return system_->ending;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(system_->pid, &status, WNOHANG);
        if (ended == system_->pid) {
            if (WIFSIGNALED(status))
                system_->ending = Ending{WTERMSIG(status) == SIGKILL, 128 + WTERMSIG(status)};
            else
                system_->ending = Ending{false, WEXITSTATUS(status)};
            return system_->ending;
        }
        if (ended < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool ReportToParent(char byte)
{
    return write(reportFd, &byte, 1) == 1;
}

void WaitForParent()
{
    char byte = 0;
    for (;;) {
        const ssize_t got = read(waitFd, &byte, 1);
        if (got == 0 || (got < 0 && errno != EINTR)) return;
    }
}

void EndAbruptly()
{
    raise(SIGKILL);
    std::_Exit(128 + SIGKILL);
}

}  // namespace testsupport
