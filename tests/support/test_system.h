// What the tests need of the system beyond standard C++: the environment,
// folders private to the user, paths that name no file, the lock folder's
// variable and the peak memory of the process. Each system has its own
// test_system_<system>.cpp.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace testsupport {

int ProcessId();

// Sets an environment variable of this process, for the C library and for
// the children it starts; an empty value removes it.
void SetEnvironment(const std::string& name, const std::string& value);
// A variable's value; empty where it is not set.
std::string EnvironmentValue(const std::string& name);

// A path as UTF-8 text, as SetEnvironment, EnvironmentValue and the lock's
// Folder take and give paths on every system. On Windows neither
// path::string() nor a path made from a std::string is bound to UTF-8
// (MSVC's library uses the ANSI code page; MinGW's does not read a
// std::string as UTF-8).
inline std::string Utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The path that UTF-8 text names (see Utf8).
inline std::filesystem::path PathFromUtf8(const std::string& text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// A new, empty folder in the temporary folder that only this user may
// reach, named from `prefix`; empty where it could not be made.
std::filesystem::path MakePrivateFolder(const std::string& prefix);

// A private folder of a test's own for files it makes, removed with all in
// it when the test is done, also when an assertion ends it early.
class Scratch {
public:
    explicit Scratch(const char* prefix) : path_(MakePrivateFolder(prefix)) {}
    ~Scratch()
    {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    // Empty where the folder could not be made.
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The environment variable the single-copy lock takes its folder from.
extern const char* const kLockFolderVariable;

// The environment variables that name the display windows are shown on:
// without them there is none. Windows has none: its desktop is always
// there.
extern const std::vector<std::string> kDisplayVariables;

// A path a test set up for a case, and what it is.
struct Case {
    std::string what;
    std::filesystem::path path;
};

// Cases a test could not set up here, with the reason.
struct CasesMade {
    std::vector<Case> made;
    std::vector<std::string> notMade;
};

// Folders, made inside `scratch`, that the lock must not take although the
// variable names them, for reasons of the system's own: others could reach
// or replace what is in them. `privateFolder` is one the lock would take,
// for links to point at.
CasesMade MakeUnfitLockFolders(const std::filesystem::path& scratch, const std::filesystem::path& privateFolder);

// Paths, made inside `scratch` where they are files of the folder, that a
// picture is asked to be loaded from but that name no file: links that lead
// nowhere or to a device, and names of devices.
CasesMade MakeNotFiles(const std::filesystem::path& scratch);

// A pipe a picture is asked to be loaded from, with no one ever writing to
// it: opening or reading it could wait for ever.
class SilentPipe {
public:
    // Makes the pipe; `scratch` is a folder where the system keeps pipes in
    // folders.
    explicit SilentPipe(const std::filesystem::path& scratch);
    ~SilentPipe();
    SilentPipe(const SilentPipe&) = delete;
    SilentPipe& operator=(const SilentPipe&) = delete;

    bool Made() const { return !path_.empty(); }
    const std::filesystem::path& Path() const { return path_; }
    // Ends a wait on the pipe: a reader waiting on it comes back.
    void EndWaits();

private:
    std::filesystem::path path_;
    long long handle_ = -1;
};

// The highest memory use of this process so far, in kB (what it held in
// memory at its peak); -1 where the system does not tell.
long PeakMemoryKb();
// Forgets the peak so far where the system can (so that PeakMemoryKb
// counts from now); where it cannot, the caller's process should be new.
void ForgetPeakMemory();

}  // namespace testsupport
