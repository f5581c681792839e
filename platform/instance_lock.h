// Keeps a second copy of the program from starting for the same user.
#pragma once

#include <string>

namespace kit {

// The lock is an exclusive lock on a file in a folder of this user's own:
// on POSIX systems an advisory lock in a folder only this user can write to
// ($XDG_RUNTIME_DIR, else ~/.cache; instance_lock_posix.cpp), on Windows a
// lock on the file's first byte in %LOCALAPPDATA% (instance_lock_windows.cpp).
// The system drops it when the process ends, however it ends, so a crashed
// copy never blocks the next one for long. On POSIX systems that happens as
// the process ends. On Windows the system unlocks a killed process's locks
// after it, in a time that Microsoft says depends on available system
// resources, so a start right after a crash may be refused for a moment.
class InstanceLock {
public:
    enum class Result { Acquired, HeldElsewhere };

    // Takes the lock. Where no private folder can be found, the program runs
    // without one rather than place a lock where another user could reach it.
    Result Acquire();
    void Release();

    // The folder that holds the lock file (UTF-8 on Windows), or empty when
    // there is none.
    static std::string Folder();

private:
#ifdef _WIN32
    void* file_ = nullptr;   // the lock file's HANDLE while the lock is held
#else
    int fd_ = -1;
#endif
};

}  // namespace kit
