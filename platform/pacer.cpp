/*
 * Lays a refresh grid from the instant Start is called, so Start must come before Wait.
 */
#include "pacer.h"

#include <thread>

namespace kit {

void FramePacer::Start(int refreshRate)
{
    if (refreshRate <= 0 || refreshRate > 1000) refreshRate = 60;
    period_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / refreshRate));
    origin_ = Clock::now();
}

FramePacer::Clock::time_point FramePacer::NextRefreshAfter(Clock::time_point now) const
{
    if (period_.count() <= 0) return now;
    const auto elapsed = now - origin_;
    // Integer division rounds down: with a 10 ms period, 25 ms elapsed gives origin plus 30 ms,
    // and 30 ms elapsed gives 40 ms.
    return origin_ + (elapsed / period_ + 1) * period_;
}

void FramePacer::Wait()
{
    std::this_thread::sleep_until(NextRefreshAfter(Clock::now()));
}

}  // namespace kit
