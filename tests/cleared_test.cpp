// The cleared state: the clear picture, and the left button that ends it.
#include "game_scripts.h"

#include <gtest/gtest.h>

using namespace script;

namespace {

// She reaches the goal in pass 436 on her own; from pass 437 the world is
// what the test says.
Script ClearedThen(std::function<void(int pass, World&)> after, int maxPasses = 460)
{
    // The scripted world sets the clock and mouse first, then applies the test's changes from pass
    // 437 on. Because they come after, those changes can override the defaults.
    Script s = TickEveryPass(maxPasses);
    s.world = [after](int pass, World& w) {
        w.clock = 51 * pass;
        w.mouseX = 600;
        w.mouseY = 450;
        if (pass >= 437) after(pass, w);
    };
    return s;
}

std::vector<Op> OpsOf(const std::vector<Call>& calls)
{
    std::vector<Op> ops;
    for (const Call& c : calls) ops.push_back(c.op);
    return ops;
}

// From pass 437 every pass makes exactly six calls. The clear picture is drawn at (0, 0) with 1 as
// its fourth argument, and nothing else is drawn.
TEST(Cleared, ShowsOnlyTheClearPictureAndStopsTheGame)
{
    const Trace run = RunGame(ClearedThen([](int, World&) {}));
    ASSERT_EQ(FirstClearedPass(run), 437);
    const std::vector<Op> pass = {Op::ProcessMessage, Op::ClearDrawTarget, Op::ReadKeyboardState,
                                  Op::DrawImageAt,    Op::ReadMouseButtons, Op::PresentFrame};
    for (int p = 437; p <= 460; ++p) {
        const std::vector<Call> calls = run.CallsIn(p);
        ASSERT_EQ(OpsOf(calls), pass) << p;   // no clock read, no mouse position, no other draw
        EXPECT_EQ(calls[3].args[0], 0);
        EXPECT_EQ(calls[3].args[1], 0);
        EXPECT_EQ(calls[3].args[2], Handle("clear.png"));
        EXPECT_EQ(calls[3].args[3], 1);
    }
    // The run ends when the script closes it after maxPasses, with exit code 0.
    EXPECT_EQ(run.exitCode, 0);
}

TEST(Cleared, OnlyTheLeftButtonAloneEndsIt)
{
    struct Case {
        int mask;
        bool ends;
    };
    // Only a mask equal to 1 ends the game. For example, 3 (left with right) and 17 (bit 0 plus
    // another bit) do not, so the button state is compared to 1 exactly rather than tested for bit
    // 0.
    const Case cases[] = {{1, true}, {2, false}, {3, false}, {4, false}, {5, false}, {0, false}, {17, false}};
    for (const Case& c : cases) {
        // The mask is set in pass 440 only, so every other pass reads 0.
        const Trace run = RunGame(ClearedThen([c](int pass, World& w) { w.buttons = pass == 440 ? c.mask : 0; }));
        if (c.ends) {
            EXPECT_EQ(run.passes, 440) << c.mask;
            const std::vector<Op> last = OpsOf(run.CallsIn(440));
            EXPECT_EQ(last, (std::vector<Op>{Op::ProcessMessage, Op::ClearDrawTarget, Op::ReadKeyboardState,
                                             Op::DrawImageAt, Op::ReadMouseButtons, Op::EndKit}))
                << "ends without presenting";
        } else {
            EXPECT_EQ(run.passes, 461) << c.mask;   // ran on until the scripted close
        }
        EXPECT_EQ(run.exitCode, 0);
    }
}

TEST(Cleared, EscapeAndClosingStillEndIt)
{
    // Key code 1 down in pass 445 ends the run in that same pass.
    const Trace escape = RunGame(ClearedThen([](int pass, World& w) {
        if (pass == 445) w.keysDown = {1};
    }));
    EXPECT_EQ(escape.passes, 445);
    EXPECT_EQ(escape.calls.back().op, Op::EndKit);
    const Trace closed = RunGame(ClearedThen([](int pass, World& w) {
        // A ProcessMessage result of -1 ends the pass straight away, before anything is drawn.
        if (pass == 445) w.processMessage = -1;
    }));
    EXPECT_EQ(closed.passes, 445);
    EXPECT_EQ(OpsOf(closed.CallsIn(445)), (std::vector<Op>{Op::ProcessMessage, Op::EndKit}));
}

// The button is held down for the whole run while she walks to the goal. The first cleared pass
// reads it as pressed and ends before presenting, so only passes 1 to 436 present a frame.
TEST(Cleared, LeftButtonHeldIntoTheGoalMeansTheClearPictureIsNeverPresented)
{
    Script s = TickEveryPass(460);
    s.world = [](int pass, World& w) {
        w.clock = 51 * pass;
        w.mouseX = 600;   // far from her: the held button reverses nothing
        w.mouseY = 450;
        w.buttons = 1;
    };
    const Trace run = RunGame(s);
    EXPECT_EQ(run.CallsIn(436).back().op, Op::PresentFrame);
    EXPECT_EQ(run.passes, 437);
    EXPECT_EQ(FirstClearedPass(run), 437);
    EXPECT_EQ(run.CallsIn(437).back().op, Op::EndKit);
    EXPECT_EQ(run.Count(Op::PresentFrame), 436);
}

TEST(Cleared, AMissingClearPictureLeavesABlackScreenThatStillEnds)
{
    // The left button in pass 450 ends the run. Until then, each cleared pass makes one draw with
    // handle -1.
    Script s = ClearedThen([](int pass, World& w) { w.buttons = pass == 450 ? 1 : 0; });
    s.missingPictures = {kPicture + "clear.png"};
    const Trace run = RunGame(s);
    EXPECT_EQ(run.Draws(437).size(), 1u);
    EXPECT_EQ(run.Draws(437)[0].args[2], -1);
    EXPECT_EQ(run.passes, 450);
}

}  // namespace
