// Scripts and trace readers shared by the game's tests.
#pragma once

#include "scripted_kit.h"
#include "stage.h"

#include <string>

namespace script {

// Draws of one play pass, in order: 12 background copies, 352 tiles, the
// walker, the pointer.
constexpr int kBackgroundDraws = 12;
constexpr int kTileDraws = 352;
constexpr int kWalkerDraw = kBackgroundDraws + kTileDraws;
constexpr int kPointerDraw = kWalkerDraw + 1;
constexpr int kPlayPassDraws = kPointerDraw + 1;

inline const std::string kPicture = "data/image/";
inline int Handle(const char* name)
{
    return HandleOf(kPicture + name);
}

// The clock advances 51 ms per pass, so the movement tick fires in every
// pass and tick n falls in pass n; the mouse rests far from the walker.
inline Script TickEveryPass(int maxPasses = 2000)
{
    Script s;
    s.maxPasses = maxPasses;
    s.world = [](int pass, World& w) {
        w.clock = 51 * pass;
        w.mouseX = 600;
        w.mouseY = 450;
    };
    return s;
}

// The built-in stage as the game fills it.
struct BuiltInStage {
    StageGrid intStage;
    int intStart = 0;
    int intGoal = 0;
    BuiltInStage() { FillStage(intStage, intStart, intGoal); }
};

// The first pass in which the game draws the clear picture, or 0.
inline int FirstClearedPass(const Trace& run)
{
    for (const Call& c : run.calls)
        if (c.op == Op::DrawImageAt && c.args[2] == Handle("clear.png")) return c.pass;
    return 0;
}

}  // namespace script
