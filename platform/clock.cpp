// Free-running millisecond counter, wrapping modulo 2^32.
#include "kit.h"

#include <chrono>
#include <cstdint>

// Only the low 32 bits are kept, so the count wraps to negative values after about 24.8 days.
int ReadMillisecondClock(int)
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<int>(static_cast<std::uint32_t>(ms));
}
