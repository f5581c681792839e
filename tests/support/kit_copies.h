// Copies of the real kit in child processes, for the single-copy lock's
// tests: each starts the kit and tells its parent how that went.
#pragma once

#include "child_process.h"

#include <chrono>

namespace testsupport {

// What a copy reports: its StartKit succeeded, or failed (as it is refused
// beside another copy).
constexpr char kStarted = '0';
constexpr char kRefused = '-';

// The roles: a copy that starts the kit, reports and ends it again; one that
// holds on to a started kit until it is let go (or killed); one that takes
// the single-copy lock alone, reports and then ends abruptly.
extern const char* const kKitCopy;
extern const char* const kKitHolder;
extern const char* const kLockThenCrash;

// Where this variable of a kit copy's environment names a file, the copy
// writes its standard error there, for its parent to read.
extern const char* const kCopyErrorsVariable;

// Long enough for any start-up, so that a hang fails rather than blocks.
constexpr std::chrono::seconds kStartUpTimeout{60};

// Runs a kit copy to its end: its report where it ended of itself with
// status 0, else 0.
char RunKitCopy(const Environment& environment = {});

}  // namespace testsupport
