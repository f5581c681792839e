/*
 * Defines test roles that start the kit in a child process and report one byte to the parent. One
 * role starts the kit and ends it at once, one holds it until the parent lets go, and one takes
 * the instance lock and dies with the lock still held. Each role is registered by name during
 * static initialization. RunKitCopy plays the first role and turns its report and exit into a
 * single byte.
 */
#include "kit_copies.h"

#include "instance_lock.h"
#include "kit.h"
#include "test_system.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace testsupport {
namespace {

// Sends this process's standard error to the file at `path` (UTF-8),
// unbuffered as standard error is: a child may end without flushing.
bool WriteErrorsTo(const std::string& path)
{
    const std::filesystem::path file = PathFromUtf8(path);
#ifdef _WIN32
    const bool opened = _wfreopen(file.c_str(), L"w", stderr) != nullptr;
#else
    const bool opened = std::freopen(file.c_str(), "w", stderr) != nullptr;
#endif
    return opened && std::setvbuf(stderr, nullptr, _IONBF, 0) == 0;
}

int KitCopy()
{
    const std::string errors = EnvironmentValue(kCopyErrorsVariable);
    // A failed redirect exits with 4 and a failed report with 3, so the parent can tell both apart
    // from a refused start, which reports kRefused and exits with 0.
    if (!errors.empty() && !WriteErrorsTo(errors)) return 4;
    const bool started = StartKit() == 0;
    if (!ReportToParent(started ? kStarted : kRefused)) return 3;
    if (started) EndKit();
    return 0;
}

int KitHolder()
{
    const bool started = StartKit() == 0;
    if (!ReportToParent(started ? kStarted : kRefused)) return 3;
    if (!started) return 0;
    // Returns once the parent closes its end with LetGo, or once the parent is gone, and only then
    // ends the kit, so the parent controls how long the kit stays held.
    WaitForParent();
    EndKit();
    return 0;
}

int LockThenCrash()
{
    kit::InstanceLock lock;
    const bool acquired = lock.Acquire() == kit::InstanceLock::Result::Acquired;
    ReportToParent(acquired ? kStarted : kRefused);
    // EndAbruptly never returns, so the lock's destructor never runs and the lock stays held, as
    // after a crash; a failed report is ignored here.
    EndAbruptly();
}

}  // namespace

const char* const kCopyErrorsVariable = "HONO_TEST_COPY_ERRORS";

const char* const kKitCopy = RegisterChildRole("kit copy", &KitCopy) ? "kit copy" : nullptr;
const char* const kKitHolder = RegisterChildRole("kit holder", &KitHolder) ? "kit holder" : nullptr;
const char* const kLockThenCrash = RegisterChildRole("lock then crash", &LockThenCrash) ? "lock then crash" : nullptr;

char RunKitCopy(const Environment& environment)
{
    ChildProcess copy(kKitCopy, environment);
    const std::optional<char> report = copy.NextReport(kStartUpTimeout);
    const std::optional<Ending> ending = copy.Wait(kStartUpTimeout);
    // A missing report, a timeout, a kill or a non-zero status each gives 0; a child still running
    // after the wait is killed by the destructor.
    return report && ending && !ending->killed && ending->status == 0 ? *report : 0;
}

}  // namespace testsupport
