// Runs the kit's tests on SDL's dummy video driver, each test process with a
// private runtime folder of its own, so the single-copy lock of one process
// never meets another's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string folder = (std::filesystem::temp_directory_path() / "kit-test-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return 2;
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(folder);
    return result;
}
