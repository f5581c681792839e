// The walker's records: screen position, frame toggle, placement, animation.
#include "game_scripts.h"
#include "walker.h"

#include <gtest/gtest.h>

using namespace script;

namespace {

TEST(Walker, ScreenPositionTruncatesThenSubtractsFifteen)
{
    struct Case {
        double x, y;
        int sx, sy;
    };
    const Case cases[] = {
        {3.0, 1.0, 75, 30},
        {3.1, 1.0, 78, 30},                   // 93 - 15
        {0.1, 0.0, -12, 0},                   // trunc(3.0000000000000004) - 15
        {3.0, 1.9999999999999998, 75, 59},    // not 60
        {-0.2, 14.199999999999982, -21, 425}, // truncation toward zero
        {21.00000000000003, 14.2, 615, 426},
    };
    for (const Case& c : cases) {
        CharPosition cp{c.x, c.y, false, 50};
        CharGraphic cg{0, 0, 2};
        SetScreenPosition(cp, cg);
        EXPECT_EQ(cg.x, c.sx) << c.x;
        EXPECT_EQ(cg.y, c.sy) << c.y;
        EXPECT_EQ(cg.frame, 2);
    }
}

TEST(Walker, FrameToggleStaysInTheDirectionsPair)
{
    const int walkingLeft[] = {1, 0, 0, 0};    // frame before -> after
    const int walkingRight[] = {2, 2, 3, 2};
    for (int before = 0; before < 4; ++before) {
        CharPosition cp{0, 0, true, 50};
        CharGraphic cg{0, 0, before};
        ToggleFrame(cp, cg);
        EXPECT_EQ(cg.frame, walkingLeft[before]) << "left from " << before;
        cp.left = false;
        cg.frame = before;
        ToggleFrame(cp, cg);
        EXPECT_EQ(cg.frame, walkingRight[before]) << "right from " << before;
    }
}

TEST(Walker, StartScanVisitsEveryStartCell)
{
    // One start cell, as in the built-in stage; then two and three of them.
    struct Case {
        std::vector<std::pair<int, int>> starts;
        double x, y;
        int frame;
    };
    const Case cases[] = {
        {{{1, 3}}, 3.0, 1.0, 2},
        {{{1, 3}, {4, 7}}, 7.0, 4.0, 3},
        {{{1, 3}, {4, 7}, {4, 9}}, 9.0, 4.0, 2},
    };
    for (const Case& c : cases) {
        StageGrid intStage{};
        for (auto [r, col] : c.starts) intStage[r][col] = 2;
        CharPosition cp{-1, -1, false, 50};
        CharGraphic cg{0, 0, 0};
        PlaceOnStart(intStage, 2, cp, cg);
        EXPECT_EQ(cp.x, c.x);
        EXPECT_EQ(cp.y, c.y);
        EXPECT_EQ(cg.frame, c.frame) << c.starts.size();
        EXPECT_FALSE(cp.left);
        EXPECT_EQ(cp.interval, 50);
        EXPECT_EQ(cg.x, static_cast<int>(c.x * 30) - 15);
    }
}

TEST(Walker, FirstFrameShowsHerOnTheStartCellWalkingRight)
{
    Script s;
    s.maxPasses = 1;   // the clock stands still: no timer fires
    const Trace run = RunGame(s);
    const Call walker = run.Draws(1)[kWalkerDraw];
    EXPECT_EQ(walker.args[0], 75);
    EXPECT_EQ(walker.args[1], 30);
    EXPECT_EQ(walker.args[2], Handle("lumora2.png"));
}

// Runs the animation timer once at the given clock readings.
struct TimerCase {
    const char* name;
    int stamp;
    std::vector<int> reads;   // the test's reading, then the fresh one
    bool toggles;
    int stampAfter;
};

TEST(Walker, AnimationTimerFiresOnlyAfterMoreThan500ms)
{
    const TimerCase cases[] = {
        {"exactly 500", 0, {500}, false, 0},
        {"501", 0, {501}, true, 501},
        {"late pass fires once, stamped afresh", 1000, {2200, 2207}, true, 2207},
        {"across the wrap", -256, {256, 260}, true, 260},
        {"negative difference", 0, {static_cast<int>(0x80000000u)}, false, 0},
    };
    for (const TimerCase& c : cases) {
        Session session{Script{}};
        session.world().clockReads = c.reads;
        int intAnimTime = c.stamp;
        CharPosition cp{3, 1, false, 50};
        CharGraphic cg{75, 30, 2};
        RunAnimationTimer(intAnimTime, cp, cg);
        EXPECT_EQ(cg.frame, c.toggles ? 3 : 2) << c.name;
        EXPECT_EQ(intAnimTime, c.stampAfter) << c.name;
        EXPECT_EQ(session.calls().size(), c.toggles ? 2u : 1u) << c.name;
    }
}

TEST(Walker, TimerAndTickInOnePassCancelEachOther)
{
    // 51 ms per pass: the tick toggles her frame in every pass, and the
    // animation timer toggles it too in passes 10 and 20 (510 ms after its
    // stamp), so there she keeps the frame of the pass before.
    const Trace run = RunGame(TickEveryPass(21));
    const int expected[] = {3, 2, 3, 2, 3, 2, 3, 2, 3, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 2, 3};
    for (int pass = 1; pass <= 21; ++pass) {
        const std::string name = "lumora" + std::to_string(expected[pass - 1]) + ".png";
        EXPECT_EQ(run.Draws(pass)[kWalkerDraw].args[2], Handle(name.c_str())) << pass;
    }
}

}  // namespace
