#include "kit_process.h"

#include <cstdlib>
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

bool PrepareKitProcess()
{
    if (chdir(HONO_SOURCE_DIR) != 0) return false;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    std::string folder = (std::filesystem::temp_directory_path() / "hono-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return false;
    RuntimeFolder() = folder;
    std::atexit(RemoveRuntimeFolder);
    return setenv("XDG_RUNTIME_DIR", folder.c_str(), 1) == 0;
}

}  // namespace bench
