// Runs the kit's tests on SDL's dummy video driver, each test process with a
// private folder of its own for the single-copy lock, so the lock of one
// process never meets another's. A child started by a test plays its role
// instead, in the folder its parent gave it.
#include "child_process.h"
#include "test_system.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    if (const std::optional<int> status = testsupport::PlayChildRoleIfAsked()) return *status;
    testsupport::SetEnvironment("SDL_VIDEODRIVER", "dummy");
    const std::filesystem::path folder = testsupport::MakePrivateFolder("kit-test-");
    if (folder.empty()) {
        std::fprintf(stderr, "cannot make a private folder for the lock in %s\n",
                     std::filesystem::temp_directory_path().string().c_str());
        return 2;
    }
    testsupport::SetEnvironment(testsupport::kLockFolderVariable, testsupport::Utf8(folder));
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(folder);
    return result;
}
