// The tests' system helpers on Windows.
#include "test_system.h"
#include "test_system_windows.h"
#include "wide_text.h"

#include <windows.h>

#include <aclapi.h>
#include <psapi.h>
#include <winioctl.h>

#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;

namespace testsupport {

const char* const kLockFolderVariable = "LOCALAPPDATA";
const std::vector<std::string> kDisplayVariables;

int ProcessId()
{
    return static_cast<int>(GetCurrentProcessId());
}

void SetEnvironment(const std::string& name, const std::string& value)
{
    // The C library keeps a copy of its own: set both.
    _wputenv_s(Wide(name).c_str(), Wide(value).c_str());
    // A null value removes the variable from the process's own block, just as `_wputenv_s` with an
    // empty value removes it from the C library's copy. Children are started from the process
    // block, so both must be kept in step.
    SetEnvironmentVariableW(Wide(name).c_str(), value.empty() ? nullptr : Wide(value).c_str());
}

std::string EnvironmentValue(const std::string& name)
{
    // This reads the C library's copy, which SetEnvironment updates together with the process
    // block.
    const wchar_t* value = _wgetenv(Wide(name).c_str());
    return value != nullptr ? Narrow(value) : "";
}

fs::path MakePrivateFolder(const std::string& prefix)
{
    // The user's temporary folder is the user's own, and a new folder in it
    // takes its permissions.
    static unsigned made = 0;
    // The name is built from the process id, the tick count and a counter that rises with each
    // try, for example "lock-test-1234-98765-1". A name that is already taken leads to another
    // try, up to 100 of them. Any other error ends the search with an empty path.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path folder = fs::temp_directory_path() / (prefix + std::to_string(ProcessId()) + "-" +
                                                             std::to_string(GetTickCount64()) + "-" +
                                                             std::to_string(++made));
        if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return {};
}

namespace {

std::string ErrorText(const char* what, DWORD error)
{
    // For example, `ErrorText("x", 5)` gives "x (error 5)".
    return std::string(what) + " (error " + std::to_string(error) + ")";
}

// The layout of a mount point's reparse data (a directory junction).
struct MountPointData {
    // The tag, dataLength and reserved fields make up the 8-byte header. dataLength counts only
    // the bytes after that header.
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteOffset;
    WORD substituteLength;
    WORD printOffset;
    WORD printLength;
    wchar_t paths[MAX_PATH * 2 + 8];
};

// Makes `junction` a directory junction to `target`.
DWORD MakeJunction(const fs::path& junction, const fs::path& target)
{
    if (!CreateDirectoryW(junction.c_str(), nullptr)) return GetLastError();
    const std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring();
    const std::wstring print = fs::absolute(target).wstring();
    MountPointData data{};
    // The 2 counts the null after each path.
    if (substitute.size() + print.size() + 2 > std::size(data.paths)) return ERROR_FILENAME_EXCED_RANGE;
    data.tag = IO_REPARSE_TAG_MOUNT_POINT;
    data.substituteOffset = 0;
    data.substituteLength = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    // The print path starts just past the substitute path's null. For example, a 20-character
    // substitute is 40 bytes long, so the print offset is 42.
    data.printOffset = static_cast<WORD>(data.substituteLength + sizeof(wchar_t));
    data.printLength = static_cast<WORD>(print.size() * sizeof(wchar_t));
    std::memcpy(data.paths, substitute.c_str(), data.substituteLength);
    std::memcpy(data.paths + substitute.size() + 1, print.c_str(), data.printLength);
    // The four offsets and lengths, then both paths with their ends.
    data.dataLength = static_cast<WORD>(8 + data.printOffset + data.printLength + sizeof(wchar_t));
    // OPEN_REPARSE_POINT opens the junction folder itself rather than anything it points to.
    // BACKUP_SEMANTICS is needed to open a folder at all.
    const HANDLE folder = CreateFileW(junction.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return GetLastError();
    DWORD returned = 0;
    // The buffer size adds the 8-byte header back on top of dataLength.
    const BOOL set = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, &data, data.dataLength + 8u, nullptr, 0,
                                     &returned, nullptr);
    // The error is taken before CloseHandle, which could otherwise replace the last error.
    const DWORD error = set ? ERROR_SUCCESS : GetLastError();
    CloseHandle(folder);
    return error;
}

bool IsReparsePoint(const fs::path& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

void Add(CasesMade& cases, Case c, DWORD error)
{
    if (error == ERROR_SUCCESS)
        cases.made.push_back(std::move(c));
    else
        cases.notMade.push_back(ErrorText((c.what + ": this system could not make one").c_str(), error));
}

}  // namespace

DWORD GiveFolderTo(const fs::path& folder, WELL_KNOWN_SID_TYPE type)
{
    unsigned char owner[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof owner;
    // The SID is built in a buffer large enough for any SID.
    if (!CreateWellKnownSid(type, nullptr, owner, &size)) return GetLastError();
    DWORD error = SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT,
                                        OWNER_SECURITY_INFORMATION, owner, nullptr, nullptr, nullptr);
    if (error != ERROR_SUCCESS) return error;
    PSID given = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    error = GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &given, nullptr,
                                  nullptr, nullptr, &descriptor);
    // The owner is read back because a system may report success without changing anything. A
    // mismatch is reported as ERROR_NOT_SUPPORTED.
    if (error == ERROR_SUCCESS && (given == nullptr || !EqualSid(given, owner))) error = ERROR_NOT_SUPPORTED;
    // `given` points into `descriptor`, so it is no longer used once the descriptor is freed.
    LocalFree(descriptor);
    return error;
}

DWORD MakeSymbolicLink(const fs::path& link, const fs::path& target, bool folder)
{
    // The unprivileged flag lets developer mode make links without administrator rights.
    const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), flags)) return GetLastError();
    // Creation can report success without making a link, so only a real reparse point counts as
    // made.
    return IsReparsePoint(link) ? ERROR_SUCCESS : ERROR_NOT_SUPPORTED;
}

CasesMade MakeUnfitLockFolders(const fs::path& scratch, const fs::path& privateFolder)
{
    CasesMade cases;
    const fs::path others = scratch / "others";
    Add(cases, {"a folder that belongs to another account", others},
        CreateDirectoryW(others.c_str(), nullptr) ? GiveFolderTo(others, WinLocalSystemSid) : GetLastError());
    const fs::path junction = scratch / "junction";
    Add(cases, {"a directory junction to a private folder", junction}, MakeJunction(junction, privateFolder));
    const fs::path link = scratch / "link";
    Add(cases, {"a symbolic link to a private folder", link}, MakeSymbolicLink(link, privateFolder, true));
    return cases;
}

CasesMade MakeNotFiles(const fs::path& scratch)
{
    // Device names stand for the device in any folder, with any extension
    // on older systems; reading the console would wait for a key.
    CasesMade cases;
    // These names need nothing made, so they are always listed as made.
    cases.made = {{"the null device", "NUL"},
                  {"the console", "CON"},
                  {"the null device by its device path", "\\\\.\\NUL"},
                  {"a device name in a folder", scratch / "NUL.png"},
                  {"a pipe that does not exist", "\\\\.\\pipe\\honopiriemura-test-none-" + std::to_string(ProcessId())}};
    const fs::path dangling = scratch / "dangling.png";
    Add(cases, {"a link that leads nowhere", dangling}, MakeSymbolicLink(dangling, L"nowhere.png", false));
    const fs::path toNul = scratch / "null-device.png";
    Add(cases, {"a link to a device", toNul}, MakeSymbolicLink(toNul, L"\\\\.\\NUL", false));
    return cases;
}

// A named pipe lives in the system's pipe space, not in a folder. Its one
// instance waits for a reader; a reader connects at once and then waits
// for data that never comes.
SilentPipe::SilentPipe(const fs::path&)
{
    static unsigned made = 0;
    // The process id separates these names between processes, and the counter separates them
    // within one process.
    const std::string name =
        "\\\\.\\pipe\\honopiriemura-test-" + std::to_string(ProcessId()) + "-" + std::to_string(++made);
    // The pipe is outbound only, with one instance and 4096-byte buffers. Nothing ever writes to
    // it.
    const HANDLE pipe = CreateNamedPipeW(Wide(name).c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                         4096, 4096, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return;
    // The handle is kept in the header's integer field, so the header needs no Windows types.
    handle_ = reinterpret_cast<long long>(pipe);
    path_ = name;
}

SilentPipe::~SilentPipe()
{
    EndWaits();
}

void SilentPipe::EndWaits()
{
    // Closing the pipe ends a reader's wait with a broken pipe.
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    // Resetting the handle means that after EndWaits, the destructor's own call closes nothing a
    // second time.
    handle_ = -1;
}

long PeakMemoryKb()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
    // Bytes become kB. For example, 10485760 bytes gives 10240.
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
}

// This does nothing, so the peak counts from the start of the process.
void ForgetPeakMemory()
{
    // Windows keeps the peak working set for the life of the process.
}

}  // namespace testsupport
