// The scrolling background and the order of one play pass's draws.
#include "game_scripts.h"

#include <gtest/gtest.h>

using namespace script;

namespace {

// Checks that each play pass draws the background as a 4 by 3 grid, column by column (c outer, r
// inner), with copies 300 apart and shifted by the scroll offset. For example, pass 300 draws its
// first column at x = -299 and its second at x = 1.
TEST(Background, TwelveCopiesColumnByColumnAtTheScrollOffset)
{
    const Trace run = RunGame(TickEveryPass(301));
    // Pass 1 draws at offset 0, pass 300 at -299, pass 301 at 0 again.
    for (auto [pass, s] : {std::pair{1, 0}, std::pair{300, -299}, std::pair{301, 0}}) {
        const std::vector<Call> draws = run.Draws(pass);
        int i = 0;
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 3; ++r, ++i) {
                EXPECT_EQ(draws[i].args[0], s + 300 * c) << pass << " draw " << i;
                EXPECT_EQ(draws[i].args[1], s + 300 * r) << pass << " draw " << i;
                EXPECT_EQ(draws[i].args[2], Handle("bg.png"));
                EXPECT_EQ(draws[i].args[3], 1);
            }
        }
    }
    // The offset is -((pass - 1) % 300), so it wraps back to 0 every 300 passes. Pass 1 gives 0,
    // pass 300 gives -299 and pass 301 gives 0.
    for (int pass = 1; pass <= 301; ++pass) ASSERT_EQ(run.Draws(pass)[0].args[0], -((pass - 1) % 300)) << pass;
}

// The walker reaches the goal in pass 436, which still draws a scrolled play frame: (436 - 1) %
// 300 = 135. From pass 437 the background stops and only the clear picture is drawn.
TEST(Background, ScrollsUntilTheGoalAndStopsInTheClearedState)
{
    const Trace run = RunGame(TickEveryPass(445));
    ASSERT_EQ(FirstClearedPass(run), 437);
    EXPECT_EQ(run.Draws(436)[0].args[0], -135);   // the goal's pass still scrolls
    for (int pass = 437; pass <= 445; ++pass) {
        const std::vector<Call> draws = run.Draws(pass);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].args[2], Handle("clear.png"));
    }
}

// A picture that failed to load has handle -1, but all twelve background draws still happen and
// the offset still moves one pixel per pass.
TEST(Background, AMissingPictureStillDrawsTwelveTimesAndScrolls)
{
    Script s = TickEveryPass(3);
    s.missingPictures = {kPicture + "bg.png"};
    const Trace run = RunGame(s);
    for (int pass = 1; pass <= 3; ++pass) {
        for (int i = 0; i < kBackgroundDraws; ++i) ASSERT_EQ(run.Draws(pass)[i].args[2], -1);
        EXPECT_EQ(run.Draws(pass)[0].args[0], 1 - pass);
    }
}

// Checks the order of calls in one play pass: ProcessMessage, clear, keyboard read, 12 + 352
// draws, three clock reads, the walker, mouse position and buttons, the pointer, then present.
TEST(PlayPass, DrawsBackgroundTilesWalkerPointerThenPresents)
{
    Script s = TickEveryPass(2);
    const Trace run = RunGame(s);
    for (int pass = 1; pass <= 2; ++pass) {
        const std::vector<Call> calls = run.CallsIn(pass);
        std::vector<Op> ops;
        for (const Call& c : calls) ops.push_back(c.op);
        std::vector<Op> expected = {Op::ProcessMessage, Op::ClearDrawTarget, Op::ReadKeyboardState};
        expected.insert(expected.end(), kBackgroundDraws + kTileDraws, Op::DrawImageAt);
        // The animation timer's test, the tick's test and its fresh stamp.
        expected.insert(expected.end(), {Op::ReadMillisecondClock, Op::ReadMillisecondClock,
                                         Op::ReadMillisecondClock, Op::DrawImageAt, Op::ReadMousePosition,
                                         Op::ReadMouseButtons, Op::DrawImageAt, Op::PresentFrame});
        EXPECT_EQ(ops, expected) << pass;
        const std::vector<Call> draws = run.Draws(pass);
        EXPECT_EQ(draws[0].args[2], Handle("bg.png"));
        EXPECT_EQ(draws[kBackgroundDraws].args[2], Handle("block1.png"));
        // The animation timer toggles her frame, so either of the two walking pictures is correct
        // here.
        EXPECT_TRUE(draws[kWalkerDraw].args[2] == Handle("lumora2.png") ||
                    draws[kWalkerDraw].args[2] == Handle("lumora3.png"));
        EXPECT_EQ(draws[kPointerDraw].args[2], Handle("pirom0.png"));
        // The pointer is drawn at the mouse x that TickEveryPass sets.
        EXPECT_EQ(draws[kPointerDraw].args[0], 600);
    }
}

}  // namespace
