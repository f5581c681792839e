// The movement tick: walking, falling, turning, its clock, and the goal.
#include "game_scripts.h"
#include "movement.h"

#include <gtest/gtest.h>

using namespace script;

namespace {

struct Step {
    CharPosition cp;
    CharGraphic cg;
};

// Runs the tick n times on the built-in stage from the start cell, one due
// tick after another, and keeps her records after each (index = tick).
std::vector<Step> Route(int n)
{
    Session session{Script{}};
    const BuiltInStage stage;
    const auto& [intStage, intStart, intGoal] = stage;
    CharPosition cp{0, 0, false, 50};
    CharGraphic cg{0, 0, 0};
    PlaceOnStart(intStage, intStart, cp, cg);
    int intMoveTime = 0;
    std::vector<Step> steps{{cp, cg}};
    for (int tick = 1; tick <= n; ++tick) {
        session.world().clock = 51 * tick;
        RunMovementTick(intMoveTime, intStage, intStart, intGoal, cp, cg);
        steps.push_back({cp, cg});
    }
    return steps;
}

TEST(Movement, RouteWithoutInputToTheLastBit)
{
    const std::vector<Step> s = Route(436);
    // Walking right along row 1.
    EXPECT_EQ(s[1].cp.x, 3.1);
    EXPECT_EQ(s[1].cg.x, 78);
    EXPECT_EQ(s[1].cg.y, 30);
    EXPECT_EQ(s[1].cg.frame, 3);
    EXPECT_EQ(s[2].cp.x, 3.2);
    EXPECT_EQ(s[2].cg.x, 81);
    EXPECT_EQ(s[2].cg.frame, 2);
    EXPECT_EQ(s[3].cp.x, 3.3000000000000003);
    EXPECT_EQ(s[3].cg.x, 84);
    EXPECT_EQ(s[10].cp.x, 4.000000000000001);
    EXPECT_EQ(s[10].cg.x, 105);
    EXPECT_EQ(s[150].cp.x, 17.999999999999986);
    EXPECT_EQ(s[151].cp.x, 18.099999999999987);
    EXPECT_EQ(s[151].cp.y, 1.0);
    // Falling down column 18.
    EXPECT_EQ(s[152].cp.y, 1.2);
    EXPECT_EQ(s[152].cp.x, 18.099999999999987);
    EXPECT_EQ(s[152].cg.x, 527);
    EXPECT_EQ(s[152].cg.y, 36);
    EXPECT_EQ(s[156].cp.y, 1.9999999999999998);
    EXPECT_EQ(s[156].cg.y, 59);
    EXPECT_EQ(s[166].cp.y, 4.000000000000001);
    // Walking right along row 4.
    EXPECT_EQ(s[167].cp.x, 18.19999999999999);
    EXPECT_EQ(s[167].cg.y, 120);
    EXPECT_EQ(s[185].cp.y, s[167].cp.y);
    // Falling down column 20, landing below the top of row 14.
    EXPECT_EQ(s[186].cp.y, 4.000000000000001 + 0.2);
    EXPECT_EQ(s[235].cp.y, 13.999999999999982);
    EXPECT_EQ(s[236].cp.y, 14.199999999999982);
    EXPECT_EQ(s[236].cg.y, 425);
    // Into the wall of column 21, and the turn.
    EXPECT_EQ(s[246].cp.x, 21.00000000000003);
    EXPECT_EQ(s[246].cg.x, 615);
    EXPECT_FALSE(s[246].cp.left);
    EXPECT_TRUE(s[247].cp.left);
    EXPECT_EQ(s[247].cp.x, 20.800000000000026);
    EXPECT_EQ(s[247].cg.x, 609);
    EXPECT_EQ(s[247].cg.frame, 0);
    // Walking left along row 14 into the goal.
    for (int t = 248; t <= 436; ++t) ASSERT_TRUE(s[t].cp.left) << t;
    EXPECT_EQ(s[435].cp.x, s[436].cp.x + 0.1);
    EXPECT_EQ(static_cast<int>(s[436].cp.x), 1);
}

TEST(Movement, GoalIsReachedWithTheTick436AndNoEarlier)
{
    const std::vector<Step> s = Route(436);
    const BuiltInStage stage;
    const auto& [intStage, intStart, intGoal] = stage;
    for (int t = 0; t < 436; ++t) ASSERT_FALSE(IsInGoal(intStage, intGoal, s[t].cp)) << t;
    EXPECT_TRUE(IsInGoal(intStage, intGoal, s[436].cp));
}

TEST(Movement, SheNeverLeavesRowsOneToFourteenOrColumnsOneToTwentyOne)
{
    for (const Step& st : Route(436)) {
        ASSERT_GE(st.cp.y, 1.0);
        ASSERT_LT(st.cp.y, 15.0);
        ASSERT_GE(st.cp.x, 1.0);
        ASSERT_LT(st.cp.x, 22.0);
    }
}

struct ClockCase {
    const char* name;
    int stamp;
    std::vector<int> reads;
    bool ticks;
    int stampAfter;
};

TEST(Movement, TickClockComparesWrappedDifferencesWithTheInterval)
{
    const ClockCase cases[] = {
        {"exactly 50", 1000, {1050}, false, 1000},
        {"51", 1000, {1051}, true, 1051},
        {"restamp is a fresh reading", 1000, {1100, 1130}, true, 1130},
        {"late by seconds: one step only", 0, {5000, 5001}, true, 5001},
        {"across the wrap", -256, {256, 256}, true, 256},
        {"at least 2^31 ahead reads as behind", 0, {static_cast<int>(0x80000000u)}, false, 0},
        {"just under 2^32 ahead", 5, {4}, false, 5},
    };
    for (const ClockCase& c : cases) {
        Session session{Script{}};
        session.world().clockReads = c.reads;
        const BuiltInStage stage;
        const auto& [intStage, intStart, intGoal] = stage;
        CharPosition cp{3, 1, false, 50};
        CharGraphic cg{75, 30, 2};
        int intMoveTime = c.stamp;
        RunMovementTick(intMoveTime, intStage, intStart, intGoal, cp, cg);
        EXPECT_EQ(cp.x, c.ticks ? 3.1 : 3.0) << c.name;
        EXPECT_EQ(intMoveTime, c.stampAfter) << c.name;
        EXPECT_EQ(session.calls().size(), c.ticks ? 2u : 1u) << c.name;
    }
}

TEST(Movement, TheTwoStartUpStampsAreSeparateReadings)
{
    // Start-up reads 100 for the movement stamp and 200 for the animation
    // stamp. At 700 the tick is due (600 > 50) but the animation is not
    // (500); at 701 both are.
    for (int now : {700, 701}) {
        Script s;
        s.maxPasses = 1;
        s.world = [now](int pass, World& w) {
            if (pass == 0) w.clockReads = {100, 200};
            else w.clockReads = {now};
        };
        const Trace run = RunGame(s);
        const Call walker = run.Draws(1)[kWalkerDraw];
        EXPECT_EQ(walker.args[0], 78) << now;                          // she stepped
        const int frame = now == 700 ? 3 : 2;                          // one toggle, or two
        EXPECT_EQ(walker.args[2], Handle(("lumora" + std::to_string(frame) + ".png").c_str())) << now;
    }
}

TEST(Movement, GameReachesTheGoalInThePassOfTick436)
{
    const Trace run = RunGame(TickEveryPass(440));
    // The pass that reaches the goal presents a play frame with her there.
    const std::vector<Call> goalPass = run.CallsIn(436);
    ASSERT_EQ(run.Draws(436).size(), static_cast<std::size_t>(kPlayPassDraws));
    EXPECT_EQ(goalPass.back().op, Op::PresentFrame);
    const Call walker = run.Draws(436)[kWalkerDraw];
    EXPECT_EQ(walker.args[1], 425);
    EXPECT_LT(walker.args[0] + 15, 60);    // her position point is in column 1
    EXPECT_EQ(FirstClearedPass(run), 437);
}

}  // namespace
