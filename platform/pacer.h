// Keeps presents to at most one per display refresh.
#pragma once

#include <chrono>

namespace kit {

// Stands in for the display's vertical blank where presenting does not wait
// for it: refreshes fall on a fixed grid of instants, and Wait() sleeps until
// the first one after now, so a late frame waits for a later refresh, just as
// it would on a real display, and the loop never spins.
class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    void Start(int refreshRate);
    void Wait();

    // The next refresh instant after the given time.
    Clock::time_point NextRefreshAfter(Clock::time_point now) const;

private:
    Clock::time_point origin_{};
    Clock::duration period_{};
};

}  // namespace kit
