// Keeps a second copy of the program from starting for the same user.
#pragma once

#include <string>

namespace kit {

// The lock is an advisory lock on a file in a folder that only this user can
// write to ($XDG_RUNTIME_DIR, else ~/.cache). The system drops it when the
// process ends, however it ends, so a crashed copy never blocks the next one.
class InstanceLock {
public:
    enum class Result { Acquired, HeldElsewhere };

    // Takes the lock. Where no private folder can be found, the program runs
    // without one rather than place a lock where another user could reach it.
    Result Acquire();
    void Release();

    // The folder that holds the lock file, or empty when there is none.
    static std::string Folder();

private:
    int fd_ = -1;
};

}  // namespace kit
