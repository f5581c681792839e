// The single-copy lock on Windows: an exclusive lock on the first byte of
// %LOCALAPPDATA%\honopiriemura.lock, taken with LockFileEx. The system drops
// it when the file's handle closes, which it does when the process ends,
// also when it is killed.
#include "instance_lock.h"

#include <windows.h>

#include <aclapi.h>

#include <vector>

namespace kit {
namespace {

constexpr const wchar_t* kLockName = L"honopiriemura.lock";

std::wstring Environment(const wchar_t* name)
{
    std::wstring value(MAX_PATH, L'\0');
    DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length >= value.size()) {
        value.resize(length);
        length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    }
    if (length == 0 || length >= value.size()) return {};
    value.resize(length);
    return value;
}

// A drive path (C:\...) or a network one (\\server\share\...).
bool IsAbsolute(const std::wstring& path)
{
    const bool drive = path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
    return drive || (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\');
}

// The TOKEN_USER of this process: the user it runs as.
std::vector<unsigned char> ProcessUser()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    const bool ok = size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    return ok ? user : std::vector<unsigned char>{};
}

// What an elevated administrator creates belongs to the Administrators
// group, not to the user (Windows' default for that group), so such a
// folder is the user's own while this process runs elevated, that is while
// the group is enabled in its token. Run without elevation, the same user
// gets no lock there rather than one in a folder others set up.
bool IsOurAdministratorsGroup(PSID owner)
{
    unsigned char group[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof group;
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, group, &size) || !EqualSid(owner, group))
        return false;
    BOOL member = FALSE;
    return CheckTokenMembership(nullptr, group, &member) && member;
}

bool OwnedByUs(const std::wstring& path)
{
    const std::vector<unsigned char> user = ProcessUser();
    if (user.empty()) return false;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const PSID us = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
    const bool ours = owner != nullptr && (EqualSid(owner, us) || IsOurAdministratorsGroup(owner));
    LocalFree(descriptor);
    return ours;
}

// A folder is usable when it is a real folder (no link, junction or other
// reparse point) that belongs to us. Its access list is not read: the
// user's profile lets SYSTEM and the administrators in, as it must, and
// they could reach the lock file in any folder.
bool IsPrivateFolder(const std::wstring& path)
{
    if (!IsAbsolute(path)) return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return false;
    return OwnedByUs(path);
}

std::wstring LockFolder()
{
    std::wstring folder = Environment(L"LOCALAPPDATA");
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    return IsPrivateFolder(folder) ? folder : std::wstring{};
}

std::string Utf8(const std::wstring& text)
{
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

}  // namespace

std::string InstanceLock::Folder()
{
    return Utf8(LockFolder());
}

InstanceLock::Result InstanceLock::Acquire()
{
    Release();
    const std::wstring folder = LockFolder();
    if (folder.empty()) return Result::Acquired;
    const std::wstring path = folder + L"\\" + kLockName;
    // No FILE_SHARE_DELETE: while a copy holds the file, no one can delete
    // it or rename it away. The handle is not inherited by child processes.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Result::Acquired;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        CloseHandle(file);
        return Result::Acquired;
    }
    OVERLAPPED firstByte{};
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &firstByte)) {
        file_ = file;
        return Result::Acquired;
    }
    const bool held = GetLastError() == ERROR_LOCK_VIOLATION;
    CloseHandle(file);
    return held ? Result::HeldElsewhere : Result::Acquired;
}

void InstanceLock::Release()
{
    if (file_ != nullptr) CloseHandle(static_cast<HANDLE>(file_));
    file_ = nullptr;
}

}  // namespace kit
