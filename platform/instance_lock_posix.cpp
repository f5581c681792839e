/*
 * Takes the single-copy lock as a flock on a file in the first private folder found:
 * $XDG_RUNTIME_DIR, else ~/.cache, made when missing. Folder picks the place, Acquire opens and
 * locks the file there, and Release closes the descriptor, which drops the lock.
 */
#include "instance_lock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit {
namespace {

constexpr const char* kLockName = "honopiriemura.lock";

// A folder is private when it is a real folder (not a link), owned by us,
// and no one else may create or replace files in it.
bool IsPrivateFolder(const std::string& path)
{
    struct stat st {};
    // lstat rather than stat, so a symbolic link to a folder counts as a link and is refused.
    if (path.empty() || path[0] != '/' || lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    if (const passwd* pw = getpwuid(geteuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
    return {};
}

}  // namespace

std::string InstanceLock::Folder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && IsPrivateFolder(runtime))
        return runtime;
    const std::string home = HomeFolder();
    if (!IsPrivateFolder(home)) return {};
    const std::string cache = home + "/.cache";
    // EEXIST lets an existing ~/.cache through to the check below, which still refuses a link or a
    // folder others can write.
    if (mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return IsPrivateFolder(cache) ? cache : std::string{};
}

InstanceLock::Result InstanceLock::Acquire()
{
    Release();
    const std::string folder = Folder();
    if (folder.empty()) return Result::Acquired;
    const std::string path = folder + "/" + kLockName;
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) return Result::Acquired;
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return Result::Acquired;
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK, the only failure read as another
    // copy running; any other failure runs unlocked.
    const bool held = errno == EWOULDBLOCK;
    close(fd_);
    fd_ = -1;
    return held ? Result::HeldElsewhere : Result::Acquired;
}

void InstanceLock::Release()
{
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

}  // namespace kit
