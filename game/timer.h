// The game's two timers compare millisecond counts that wrap at 2^32.
#pragma once

#include <cstdint>

// intNow - intStamp taken modulo 2^32 and read as a signed 32-bit number, so
// the counter's wrap-around does not disturb the timers.
inline int ClockDifference(int intNow, int intStamp)
{
    return static_cast<int>(static_cast<std::uint32_t>(intNow) - static_cast<std::uint32_t>(intStamp));
}
