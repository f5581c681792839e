#include "kit_copies.h"

#include "instance_lock.h"
#include "kit.h"

namespace testsupport {
namespace {

int KitCopy()
{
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
    WaitForParent();
    EndKit();
    return 0;
}

int LockThenCrash()
{
    kit::InstanceLock lock;
    const bool acquired = lock.Acquire() == kit::InstanceLock::Result::Acquired;
    ReportToParent(acquired ? kStarted : kRefused);
    EndAbruptly();
}

}  // namespace

const char* const kKitCopy = RegisterChildRole("kit copy", &KitCopy) ? "kit copy" : nullptr;
const char* const kKitHolder = RegisterChildRole("kit holder", &KitHolder) ? "kit holder" : nullptr;
const char* const kLockThenCrash = RegisterChildRole("lock then crash", &LockThenCrash) ? "lock then crash" : nullptr;

char RunKitCopy(const Environment& environment)
{
    ChildProcess copy(kKitCopy, environment);
    const std::optional<char> report = copy.NextReport(kStartUpTimeout);
    const std::optional<Ending> ending = copy.Wait(kStartUpTimeout);
    return report && ending && !ending->killed && ending->status == 0 ? *report : 0;
}

}  // namespace testsupport
