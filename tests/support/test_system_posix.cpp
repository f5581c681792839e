// The tests' system helpers on POSIX systems (Linux: /proc for memory).
#include "test_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace testsupport {

const char* const kLockFolderVariable = "XDG_RUNTIME_DIR";
const std::vector<std::string> kDisplayVariables = {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"};

int ProcessId()
{
    return static_cast<int>(getpid());
}

void SetEnvironment(const std::string& name, const std::string& value)
{
    if (value.empty())
        unsetenv(name.c_str());
    else
        setenv(name.c_str(), value.c_str(), 1);
}

std::string EnvironmentValue(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? value : "";
}

fs::path MakePrivateFolder(const std::string& prefix)
{
    std::string folder = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
    return mkdtemp(folder.data()) != nullptr ? fs::path(folder) : fs::path();   // mkdtemp gives mode 0700
}

CasesMade MakeUnfitLockFolders(const fs::path& scratch, const fs::path& privateFolder)
{
    CasesMade cases;
    const fs::path shared = scratch / "shared";
    if (mkdir(shared.c_str(), 0700) == 0 && chmod(shared.c_str(), 0777) == 0)
        cases.made.push_back({"a folder others may write to", shared});
    else
        cases.notMade.push_back("a folder others may write to: it could not be made");
    const fs::path link = scratch / "link";
    if (symlink(privateFolder.c_str(), link.c_str()) == 0)
        cases.made.push_back({"a link to a private folder", link});
    else
        cases.notMade.push_back("a link to a private folder: it could not be made");
    return cases;
}

CasesMade MakeNotFiles(const fs::path& scratch)
{
    CasesMade cases;
    const Case links[] = {{"a link that leads nowhere", scratch / "dangling.png"},
                          {"a link to an endless device", scratch / "endless.png"}};
    const char* const targets[] = {"nowhere.png", "/dev/zero"};
    for (int i = 0; i < 2; ++i) {
        if (symlink(targets[i], links[i].path.c_str()) == 0)
            cases.made.push_back(links[i]);
        else
            cases.notMade.push_back(links[i].what + ": it could not be made");
    }
    return cases;
}

// A named pipe in the folder; a reader opening it waits for a writer.
SilentPipe::SilentPipe(const fs::path& scratch)
{
    const fs::path path = scratch / "bg.png";
    if (mkfifo(path.c_str(), 0600) == 0) path_ = path;
}

SilentPipe::~SilentPipe()
{
    if (Made()) unlink(path_.c_str());
}

void SilentPipe::EndWaits()
{
    // A writer that comes and goes: a reader waiting in open gets through
    // and then reads the end of the file. With no reader there is no wait.
    const int writer = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
}

long PeakMemoryKb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long value = 0;
        if (key == "VmHWM:" && status >> value) return value;
    }
    return -1;
}

void ForgetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";   // "5" resets the peak resident size
}

}  // namespace testsupport
