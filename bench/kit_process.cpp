/*
 * Prepares a benchmark process: it moves into the source tree, makes a fresh temporary folder for
 * SDL's runtime directory and removes that folder at exit.
 */
#include "kit_process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace bench {
namespace {

std::string& RuntimeFolder()
{
    static std::string folder;
    return folder;
}

void RemoveRuntimeFolder()
{
    std::error_code ignored;
    if (!RuntimeFolder().empty()) std::filesystem::remove_all(RuntimeFolder(), ignored);
}

}  // namespace

void PrepareKitProcess(const char* program)
{
    std::string folder = (std::filesystem::temp_directory_path() / "hono-bench-XXXXXX").string();
    // chdir runs first, so if it fails no folder is made; mkdtemp fills the XXXXXX inside folder's
    // own buffer.
    if (chdir(HONO_SOURCE_DIR) != 0 || mkdtemp(folder.data()) == nullptr) {
        std::fprintf(stderr, "%s: cannot set up the process: %s\n", program, std::strerror(errno));
        std::exit(2);
    }
    RuntimeFolder() = folder;
    std::atexit(RemoveRuntimeFolder);
    // The 0 keeps any driver already set, while the runtime folder is always overwritten.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

}  // namespace bench
