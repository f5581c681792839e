// Child processes on Windows: the test program started again
// (CreateProcessW of its own file), told its role and its ends of two
// anonymous pipes through one environment variable; TerminateProcess for a
// kill.
#include "child_process.h"
#include "child_roles.h"
#include "wide_text.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <sstream>

namespace testsupport {

struct ChildProcess::System {
    HANDLE process = nullptr;
    HANDLE reports = nullptr;   // read end of the pipe the child reports on
    HANDLE letGo = nullptr;     // write end of the pipe the child waits on
    std::optional<Ending> ending;
};

namespace {

// The variable that makes a started test program a child: its role and the
// values of its two inherited pipe handles, "role;reports;waits".
constexpr wchar_t kChildVariable[] = L"HONO_TEST_CHILD";

// The exit code a killed child ends with, from the parent's kill or its
// own abrupt end; no role returns it.
constexpr UINT kKilledStatus = 0xDEAD;

// In a child: its ends of the two pipes.
HANDLE reportHandle = nullptr;
HANDLE waitHandle = nullptr;

void CloseIfOpen(HANDLE& handle)
{
    if (handle != nullptr) CloseHandle(handle);
    handle = nullptr;
}

std::wstring UpperName(const std::wstring& entry)
{
    // An entry's name ends at the first '=' after its first character (the
    // current folders of drives are kept as "=C:=C:\...").
    std::wstring name = entry.substr(0, entry.find(L'=', 1));
    std::transform(name.begin(), name.end(), name.begin(), [](wchar_t c) { return std::towupper(c); });
    return name;
}

// This process's environment with the given variables set on top, as the
// sorted, doubly terminated block CreateProcessW takes.
std::wstring EnvironmentBlock(const Environment& environment, const std::wstring& childValue)
{
    std::vector<std::wstring> entries;
    if (wchar_t* own = GetEnvironmentStringsW(); own != nullptr) {
        for (const wchar_t* at = own; *at != L'\0'; at += std::wcslen(at) + 1) entries.emplace_back(at);
        FreeEnvironmentStringsW(own);
    }
    auto set = [&](const std::wstring& name, const std::optional<std::wstring>& value) {
        const std::wstring upper = UpperName(name + L"=");
        std::erase_if(entries, [&](const std::wstring& e) { return UpperName(e) == upper; });
        if (value) entries.push_back(name + L"=" + *value);
    };
    for (const auto& [name, value] : environment)
        set(Wide(name), value ? std::optional(Wide(*value)) : std::nullopt);
    set(kChildVariable, childValue);
    std::sort(entries.begin(), entries.end(),
              [](const std::wstring& a, const std::wstring& b) { return UpperName(a) < UpperName(b); });
    std::wstring block;
    for (const std::wstring& e : entries) block += e + L'\0';
    return block + L'\0';
}

std::wstring OwnProgram()
{
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

std::wstring HandleText(HANDLE handle)
{
    return std::to_wstring(reinterpret_cast<std::uintptr_t>(handle));
}

}  // namespace

std::optional<int> PlayChildRoleIfAsked()
{
    std::wstring value(1024, L'\0');
    const DWORD length = GetEnvironmentVariableW(kChildVariable, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0 || length >= value.size()) return std::nullopt;
    value.resize(length);
    // Its own children must not take the role too.
    SetEnvironmentVariableW(kChildVariable, nullptr);
    std::wistringstream fields(value);
    std::wstring role;
    std::uintptr_t reports = 0;
    std::uintptr_t waits = 0;
    wchar_t semicolon = 0;
    std::getline(fields, role, L';');
    fields >> reports >> semicolon >> waits;
    reportHandle = reinterpret_cast<HANDLE>(reports);
    waitHandle = reinterpret_cast<HANDLE>(waits);
    return PlayRole(Narrow(role));
}

ChildProcess::ChildProcess(const std::string& role, const Environment& environment)
    : system_(std::make_unique<System>())
{
    // The child's ends are inheritable, the parent's not; the child's ends
    // are closed here as soon as it has them, so no later child gets them.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE childReports = nullptr;
    HANDLE childWaits = nullptr;
    if (!CreatePipe(&system_->reports, &childReports, &inherited, 0)) return;
    if (!CreatePipe(&childWaits, &system_->letGo, &inherited, 0)) {
        CloseIfOpen(childReports);
        return;
    }
    SetHandleInformation(system_->reports, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(system_->letGo, HANDLE_FLAG_INHERIT, 0);

    const std::wstring program = OwnProgram();
    std::wstring commandLine = L"\"" + program + L"\"";
    std::wstring block =
        EnvironmentBlock(environment, Wide(role) + L";" + HandleText(childReports) + L";" + HandleText(childWaits));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                       block.data(), nullptr, &startup, &info)) {
        system_->process = info.hProcess;
        CloseHandle(info.hThread);
    }
    CloseIfOpen(childReports);
    CloseIfOpen(childWaits);
}

ChildProcess::~ChildProcess()
{
    if (Started() && !system_->ending) {
        Kill();
        Wait(std::chrono::milliseconds(INFINITE));
    }
    CloseIfOpen(system_->process);
    CloseIfOpen(system_->reports);
    CloseIfOpen(system_->letGo);
}

bool ChildProcess::Started() const
{
    return system_->process != nullptr;
}

std::optional<char> ChildProcess::NextReport(std::chrono::milliseconds timeout)
{
    // Anonymous pipes have no waits with a timeout: look until a byte is
    // there, the child's end is closed, or the time is up.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        DWORD waiting = 0;
        if (system_->reports == nullptr ||
            !PeekNamedPipe(system_->reports, nullptr, 0, nullptr, &waiting, nullptr))
            return std::nullopt;
        char byte = 0;
        DWORD got = 0;
        if (waiting > 0) return ReadFile(system_->reports, &byte, 1, &got, nullptr) && got == 1 ? std::optional(byte)
                                                                                             : std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        Sleep(2);
    }
}

void ChildProcess::LetGo()
{
    CloseIfOpen(system_->letGo);
}

void ChildProcess::Kill()
{
    if (Started() && !system_->ending) TerminateProcess(system_->process, kKilledStatus);
}

std::optional<Ending> ChildProcess::Wait(std::chrono::milliseconds timeout)
{
    if (!Started() || system_->ending) return system_->ending;
    const DWORD wait = timeout.count() >= INFINITE ? INFINITE : static_cast<DWORD>(timeout.count());
    DWORD status = 0;
    if (WaitForSingleObject(system_->process, wait) != WAIT_OBJECT_0 || !GetExitCodeProcess(system_->process, &status))
        return std::nullopt;
    system_->ending = Ending{status == kKilledStatus, static_cast<int>(status)};
    return system_->ending;
}

bool ReportToParent(char byte)
{
    DWORD written = 0;
    return WriteFile(reportHandle, &byte, 1, &written, nullptr) && written == 1;
}

void WaitForParent()
{
    char byte = 0;
    DWORD got = 0;
    while (ReadFile(waitHandle, &byte, 1, &got, nullptr) && got > 0) {
    }
}

void EndAbruptly()
{
    TerminateProcess(GetCurrentProcess(), kKilledStatus);
    std::_Exit(static_cast<int>(kKilledStatus));
}

}  // namespace testsupport
