// Start-up shared by the benchmark and allocation programs that use the real
// kit: they run from the repository's root, so the game's picture paths
// resolve, on SDL's dummy video driver unless SDL_VIDEODRIVER says another,
// with a runtime folder of their own, so the kit's single-copy lock never
// meets a game that happens to be running for the same user.
#pragma once

#include <array>

namespace bench {

// The game's twelve pictures, in the order the game loads them.
constexpr std::array<const char*, 12> kGamePictures = {
    "data/image/lumora0.png", "data/image/lumora1.png", "data/image/lumora2.png",
    "data/image/lumora3.png", "data/image/pirom0.png",  "data/image/pirom1.png",
    "data/image/bg.png",      "data/image/block0.png",  "data/image/block1.png",
    "data/image/start.png",   "data/image/goal.png",    "data/image/clear.png",
};

// Sets the process up as described above, or ends it with status 2 and a
// message naming the program. The private runtime folder is removed again
// when the process exits.
void PrepareKitProcess(const char* program);

}  // namespace bench
