// The game's pointer and the press on the walker that reverses her.
#include "game_scripts.h"
#include "pointer.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace script;

namespace {

TEST(Pointer, HitBoxEdgesAreInclusive)
{
    const CharGraphic walker{300, 200, 2};
    struct Case {
        int x, y;
        bool hit;
    };
    const Case cases[] = {
        {315, 222, true},  {285, 192, true},  {300, 200, true},  {285, 222, true}, {315, 192, true},
        {316, 200, false}, {284, 200, false}, {300, 223, false}, {300, 191, false},
        {-2147483000, 200, false}, {300, 2147483000, false},
    };
    for (const Case& c : cases) EXPECT_EQ(PointsAtWalker(c.x, c.y, walker), c.hit) << c.x << "," << c.y;
}

// One pointer step with the mouse on the walker.
struct EdgeCase {
    int pressOld;
    int mask;
    bool reverses;
    const char* image;
    int pressOldAfter;
};

TEST(Pointer, PressEdgeTable)
{
    const EdgeCase cases[] = {
        {0, 1, true, "pirom1.png", 1},  {0, 0, false, "pirom0.png", 0}, {0, 3, false, "pirom0.png", 0},
        {0, 2, false, "pirom0.png", 0}, {0, 4, false, "pirom0.png", 0}, {1, 1, false, "pirom1.png", 1},
        {1, 0, false, "pirom0.png", 0}, {1, 3, false, "pirom0.png", 0},
    };
    for (const EdgeCase& c : cases) {
        Session session{Script{}};
        session.world().mouseX = 300;
        session.world().mouseY = 200;
        session.world().buttons = c.mask;
        const int img_pirom[2] = {Handle("pirom0.png"), Handle("pirom1.png")};
        const CharGraphic cg{300, 200, 2};
        CharPosition cp{10, 6, false, 50};
        int x = -1, y = -1, button = -1, press = -1, pressOld = c.pressOld;
        RunPointerStep(x, y, button, press, pressOld, img_pirom, cg, cp);
        EXPECT_EQ(cp.left, c.reverses) << c.pressOld << "/" << c.mask;
        EXPECT_EQ(pressOld, c.pressOldAfter) << c.pressOld << "/" << c.mask;
        EXPECT_EQ(button, c.mask);
        const std::vector<Call>& calls = session.calls();
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0].op, Op::ReadMousePosition);
        EXPECT_EQ(calls[1].op, Op::ReadMouseButtons);
        EXPECT_EQ(calls[2].op, Op::DrawImageAt);
        EXPECT_EQ(calls[2].args[0], 300);
        EXPECT_EQ(calls[2].args[1], 200);
        EXPECT_EQ(calls[2].args[2], Handle(c.image)) << c.pressOld << "/" << c.mask;
        EXPECT_EQ(cp.x, 10);   // a press changes her direction only
        EXPECT_EQ(cg.frame, 2);
    }
}

TEST(Pointer, HoldingMovingAndReleasing)
{
    // A sequence of passes: mouse position, mask; and whether she turns.
    struct Pass {
        int x, y, mask;
        bool turns;
    };
    const std::vector<Pass> passes = {
        {300, 200, 1, true},    // press on her
        {300, 200, 1, false},   // held: no second reversal
        {300, 200, 0, false},   // release
        {100, 100, 1, false},   // press away from her
        {300, 200, 1, false},   // moved onto her, still held
        {300, 200, 3, false},   // a second button joins
        {300, 200, 1, true},    // ...and leaves: the mask is 1 again, a new press
        {300, 200, 0, false},
        {300, 200, 1, true},    // press again
    };
    Session session{Script{}};
    const int img_pirom[2] = {Handle("pirom0.png"), Handle("pirom1.png")};
    const CharGraphic cg{300, 200, 2};
    CharPosition cp{10, 6, false, 50};
    int x = 0, y = 0, button = 0, press = 0, pressOld = 0;
    for (std::size_t i = 0; i < passes.size(); ++i) {
        session.world().mouseX = passes[i].x;
        session.world().mouseY = passes[i].y;
        session.world().buttons = passes[i].mask;
        const bool before = cp.left;
        RunPointerStep(x, y, button, press, pressOld, img_pirom, cg, cp);
        EXPECT_EQ(cp.left != before, passes[i].turns) << i;
    }
}

// Whole-game scripts: the clock makes a tick per pass unless frozen, and the
// mouse rests on the walker as she was last drawn, pressed in given passes.
struct Presses {
    std::set<int> passes;
    std::function<int(int pass)> clock = [](int pass) { return 51 * pass; };
};

Script PressOnHer(Presses presses, int maxPasses = 460)
{
    struct Seen {
        int draws = 0;
        int pass = 0;
        int x = 75, y = 30;
    };
    auto seen = std::make_shared<Seen>();
    Script s;
    s.maxPasses = maxPasses;
    s.observe = [seen](const Call& c) {
        if (c.pass != seen->pass) {
            seen->pass = c.pass;
            seen->draws = 0;
        }
        if (c.op != Op::DrawImageAt) return;
        if (seen->draws++ == kWalkerDraw) {
            seen->x = c.args[0];
            seen->y = c.args[1];
        }
    };
    s.world = [seen, presses](int pass, World& w) {
        w.clock = presses.clock(pass);
        w.mouseX = seen->x;
        w.mouseY = seen->y;
        w.buttons = presses.passes.count(pass) != 0 ? 1 : 0;
    };
    return s;
}

TEST(Pointer, PressInTheFirstPassMakesHerWalkLeftFromHerFirstStep)
{
    Presses p{{1}, [](int pass) { return pass <= 1 ? 0 : 51 * (pass - 1); }};
    const Trace run = RunGame(PressOnHer(p, 3));
    EXPECT_EQ(run.Draws(1)[kPointerDraw].args[2], Handle("pirom1.png"));
    EXPECT_EQ(run.Draws(1)[kWalkerDraw].args[0], 75);   // this frame still shows her as she was
    EXPECT_EQ(run.Draws(2)[kWalkerDraw].args[0], 72);
    EXPECT_EQ(run.Draws(2)[kWalkerDraw].args[2], Handle("lumora0.png"));
    EXPECT_EQ(run.Draws(3)[kWalkerDraw].args[0], 69);
}

TEST(Pointer, ReversalInOpenGroundReachesTheGoalAfterTick435)
{
    const Trace run = RunGame(PressOnHer({{245}}));
    EXPECT_LT(run.Draws(246)[kWalkerDraw].args[0], run.Draws(245)[kWalkerDraw].args[0]);
    EXPECT_EQ(FirstClearedPass(run), 436);
}

TEST(Pointer, ReversalsInsideTheWallReachTheGoalAfterTick438)
{
    const Trace run = RunGame(PressOnHer({{246, 248}}));
    EXPECT_EQ(run.Draws(247)[kWalkerDraw].args[0], 621);   // 0.2 deeper into the wall
    EXPECT_EQ(run.Draws(248)[kWalkerDraw].args[0], 615);
    EXPECT_EQ(FirstClearedPass(run), 439);
}

TEST(Pointer, RepeatedReversalsCarryHerThroughTheBorderWallSafely)
{
    // From tick 246 on (she stands in the right border wall) the clock ticks
    // only in even passes and she is pressed in every odd one: each press
    // and tick carries her 0.2 deeper, out beyond the grid, which reads as
    // wall there.
    std::set<int> odd;
    for (int p = 247; p < 400; p += 2) odd.insert(p);
    auto clock = [](int pass) { return pass <= 246 ? 51 * pass : 51 * (246 + (pass - 246) / 2); };
    const Trace run = RunGame(PressOnHer({odd, clock}, 400));
    EXPECT_EQ(run.Draws(248)[kWalkerDraw].args[0], 621);
    EXPECT_GT(run.Draws(399)[kWalkerDraw].args[0], 1000);   // far beyond the grid's right edge
    EXPECT_EQ(run.Draws(399)[kWalkerDraw].args[1], 425);    // and never falling out of it
    EXPECT_EQ(FirstClearedPass(run), 0);
}

TEST(Pointer, TwoPressesBeforeOneTickCancel)
{
    // The clock stands still for passes 100 to 104: no tick between the
    // presses in passes 100 and 102.
    auto clock = [](int pass) { return pass < 100 ? 51 * pass : pass < 105 ? 51 * 99 : 51 * (pass - 5); };
    const Trace none = RunGame(PressOnHer({{}, clock}, 120));
    const Trace one = RunGame(PressOnHer({{100}, clock}, 120));
    const Trace two = RunGame(PressOnHer({{100, 102}, clock}, 120));
    EXPECT_EQ(two.Draws(120)[kWalkerDraw].args[0], none.Draws(120)[kWalkerDraw].args[0]);
    EXPECT_LT(one.Draws(120)[kWalkerDraw].args[0], none.Draws(120)[kWalkerDraw].args[0]);
}

TEST(Pointer, ReversalDuringAFallTakesEffectOnLanding)
{
    const Trace none = RunGame(PressOnHer({{}}, 170));
    const Trace pressed = RunGame(PressOnHer({{155}}, 170));
    for (int p = 152; p <= 166; ++p) {
        ASSERT_EQ(pressed.Draws(p)[kWalkerDraw].args[0], none.Draws(p)[kWalkerDraw].args[0]) << p;
        ASSERT_EQ(pressed.Draws(p)[kWalkerDraw].args[1], none.Draws(p)[kWalkerDraw].args[1]) << p;
    }
    // Falling ticks already toggle within the walking-left pair.
    const int frame = pressed.Draws(160)[kWalkerDraw].args[2];
    EXPECT_TRUE(frame == Handle("lumora0.png") || frame == Handle("lumora1.png"));
    EXPECT_LT(pressed.Draws(167)[kWalkerDraw].args[0], pressed.Draws(166)[kWalkerDraw].args[0]);
    EXPECT_GT(none.Draws(167)[kWalkerDraw].args[0], none.Draws(166)[kWalkerDraw].args[0]);
}

TEST(Pointer, DrawnLastAtTheMousePositionEvenOutsideTheWindow)
{
    Script s;
    s.maxPasses = 3;
    s.world = [](int pass, World& w) {
        const int at[][2] = {{0, 0}, {-40, -7}, {700, 500}, {639, 479}};
        const int i = pass < 4 ? pass : 0;
        w.mouseX = at[i][0];
        w.mouseY = at[i][1];
    };
    const Trace run = RunGame(s);
    for (int pass = 1; pass <= 3; ++pass) {
        const std::vector<Call> draws = run.Draws(pass);
        ASSERT_EQ(draws.size(), static_cast<std::size_t>(kPlayPassDraws));
        EXPECT_EQ(draws.back().args[2], Handle("pirom0.png"));
    }
    EXPECT_EQ(run.Draws(1)[kPointerDraw].args[0], -40);
    EXPECT_EQ(run.Draws(1)[kPointerDraw].args[1], -7);
    EXPECT_EQ(run.Draws(2)[kPointerDraw].args[0], 700);
    EXPECT_EQ(run.Draws(3)[kPointerDraw].args[1], 479);
}

}  // namespace
