// Child processes for the tests: a child plays one of the test program's
// registered roles, tells its parent single bytes, and waits until the
// parent lets it go on. The parent waits for a report or for the child's end
// with a timeout, and can kill it.
//
// On POSIX systems the child is a fork of the test process; on Windows it is
// the test program started again, told its role through its environment
// (so a test program's main calls PlayChildRoleIfAsked first).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// What a child does; the value it returns is its exit status.
using ChildRole = int (*)();

// Registers a role under a name, at namespace scope:
//     const bool registered = testsupport::RegisterChildRole("name", &Body);
bool RegisterChildRole(const char* name, ChildRole role);

// In a process started to play a role: plays it and gives its exit status.
// In any other: nothing.
std::optional<int> PlayChildRoleIfAsked();

// Environment variables a child gets on top of its parent's: each set to
// its value, or taken out where it has none.
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// How a child ended: of itself with a status, or killed (by the parent's
// Kill or by its own EndAbruptly).
struct Ending {
    bool killed = false;
    int status = 0;
};

class ChildProcess {
public:
    ChildProcess(const std::string& role, const Environment& environment = {});
    // Kills the child where it still runs, and waits for its end.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const;
    // The next byte the child reports; nothing when it ended without one or
    // none came within the timeout.
    std::optional<char> NextReport(std::chrono::milliseconds timeout);
    // Lets a child waiting in WaitForParent go on.
    void LetGo();
    // Ends the child at once, as a crash would: it cleans nothing up.
    void Kill();
    // How the child ended; nothing if it still runs after the timeout.
    std::optional<Ending> Wait(std::chrono::milliseconds timeout);

    struct System;   // the system's handles, in child_process_<system>.cpp

private:
    std::unique_ptr<System> system_;
};

// In a child: tells the parent one byte.
bool ReportToParent(char byte);
// In a child: waits until the parent lets it go on, or ends.
void WaitForParent();
// In a child: ends it at once as a crash would (the parent sees it killed).
[[noreturn]] void EndAbruptly();

}  // namespace testsupport
