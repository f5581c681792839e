// Start-up, the failure exits, the loop's exit tests and shutdown.
#include "game_scripts.h"

#include <gtest/gtest.h>

using namespace script;

namespace {

// Key code 1 is held from start-up on, so the loop's first keyboard read takes it as escape.
Script EscapeInFirstPass()
{
    Script s;
    s.world = [](int, World& w) { w.keysDown = {1}; };
    return s;
}

// Pass 0 runs, in order: window mode, kit start, cursor, caption, draw target, eleven picture
// loads, two clock reads, and then the clear picture, which makes twelve loads in all.
TEST(StartUp, CallsTheKitInItsOrderAndLoadsEveryPicture)
{
    const Trace run = RunGame(EscapeInFirstPass());
    EXPECT_EQ(run.exitCode, 0);

    const std::vector<Call> startUp = run.CallsIn(0);
    std::vector<std::string> seen;
    for (const Call& c : startUp) seen.push_back(std::string(Name(c.op)) + (c.text.empty() ? "" : " " + c.text));
    const std::vector<std::string> expected = {
        "ChangeWindowMode",
        "StartKit",
        "SetCursorShown",
        "SetWindowCaption ほのぴりえむら",
        "SelectDrawTarget",
        "LoadImageHandle data/image/lumora0.png",
        "LoadImageHandle data/image/lumora1.png",
        "LoadImageHandle data/image/lumora2.png",
        "LoadImageHandle data/image/lumora3.png",
        "LoadImageHandle data/image/pirom0.png",
        "LoadImageHandle data/image/pirom1.png",
        "LoadImageHandle data/image/bg.png",
        "LoadImageHandle data/image/block0.png",
        "LoadImageHandle data/image/block1.png",
        "LoadImageHandle data/image/start.png",
        "LoadImageHandle data/image/goal.png",
        "ReadMillisecondClock",
        "ReadMillisecondClock",
        "LoadImageHandle data/image/clear.png",
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(startUp[0].args[0], 1);   // a window, not the full screen
    EXPECT_EQ(startUp[2].args[0], 0);   // the system pointer hidden
    EXPECT_EQ(startUp[4].args[0], -2);  // drawing goes to the back buffer
    // Every picture load passes 1 as its first argument, and every clock read passes 0.
    for (const Call& c : startUp) {
        if (c.op == Op::LoadImageHandle) {
            EXPECT_EQ(c.args[0], 1) << c.text;
        }
        if (c.op == Op::ReadMillisecondClock) {
            EXPECT_EQ(c.args[0], 0);
        }
    }
}

TEST(StartUp, EscapeDownWhenTheLoopBeginsEndsBeforeAnythingIsPresented)
{
    const Trace run = RunGame(EscapeInFirstPass());
    // Keeps only the calls made from pass 1 on.
    const std::vector<Op> after = [&] {
        std::vector<Op> ops;
        for (const Call& c : run.calls)
            if (c.pass >= 1) ops.push_back(c.op);
        return ops;
    }();
    // The first pass stops right after its keyboard read sees escape, so nothing is drawn or
    // presented before EndKit.
    EXPECT_EQ(after, (std::vector<Op>{Op::ProcessMessage, Op::ClearDrawTarget, Op::ReadKeyboardState, Op::EndKit}));
    EXPECT_EQ(run.exitCode, 0);
}

struct FailureCase {
    const char* name;
    int changeWindowMode;
    int startKit;
    std::vector<Op> calls;
};

// Any non-zero window-mode result stops before StartKit, and a StartKit result of -1 stops right
// after it; neither failure exit reaches EndKit.
TEST(StartUp, FailureExitsReturnMinusOneAndCallNothingMore)
{
    const std::vector<FailureCase> cases = {
        {"window mode refused", -1, 0, {Op::ChangeWindowMode}},
        {"window mode any non-zero", 1, 0, {Op::ChangeWindowMode}},
        {"kit does not start", 0, -1, {Op::ChangeWindowMode, Op::StartKit}},
    };
    for (const FailureCase& c : cases) {
        Script s;
        s.changeWindowMode = c.changeWindowMode;
        s.startKit = c.startKit;
        const Trace run = RunGame(s);
        EXPECT_EQ(run.exitCode, -1) << c.name;
        EXPECT_EQ(run.Ops(), c.calls) << c.name;
    }
}

TEST(StartUp, AnyKitResultButMinusOneCountsAsStarted)
{
    // Results 5, 1 and -2 go on just like 0: all twelve pictures load and the run still ends with
    // EndKit.
    for (int result : {0, 5, 1, -2}) {
        Script s = EscapeInFirstPass();
        s.startKit = result;
        const Trace run = RunGame(s);
        EXPECT_EQ(run.exitCode, 0) << result;
        EXPECT_EQ(run.Count(Op::LoadImageHandle), 12) << result;
        EXPECT_EQ(run.calls.back().op, Op::EndKit) << result;
    }
}

struct ExitTest {
    const char* name;
    int processMessage;
    int clearDrawTarget;
    int readKeyboardState;
    bool escape;
    std::vector<Op> pass;   // the calls of the pass that ends the loop
};

TEST(FrameLoop, EachExitTestEndsThePassAtOnceInItsOrder)
{
    const std::vector<Op> all = {Op::ProcessMessage, Op::ClearDrawTarget, Op::ReadKeyboardState};
    // The loop tests ProcessMessage, then ClearDrawTarget, then the keyboard read and escape; the
    // first failing test ends the pass before any later call. So a -1 from the message pump wins
    // over a held escape, and any non-zero pump result ends the loop.
    const std::vector<ExitTest> cases = {
        {"window closed", -1, 0, 0, false, {all.begin(), all.begin() + 1}},
        {"message pump any non-zero", 7, 0, 0, false, {all.begin(), all.begin() + 1}},
        {"clear fails", 0, -1, 0, false, {all.begin(), all.begin() + 2}},
        {"keyboard fails", 0, 0, -1, false, all},
        {"escape", 0, 0, 0, true, all},
        {"closed wins over escape", -1, 0, 0, true, {all.begin(), all.begin() + 1}},
    };
    for (const ExitTest& c : cases) {
        // Three ordinary passes, then the tested end in the fourth.
        Script s;
        // Passes 1 to 3 keep the default world and run through to a present; pass 4 takes the
        // case's results.
        s.world = [c](int pass, World& w) {
            if (pass < 4) return;
            w.processMessage = c.processMessage;
            w.clearDrawTarget = c.clearDrawTarget;
            w.readKeyboardState = c.readKeyboardState;
            if (c.escape) w.keysDown = {1};
        };
        const Trace run = RunGame(s);
        std::vector<Op> last;
        for (const Call& call : run.CallsIn(4)) last.push_back(call.op);
        std::vector<Op> expected = c.pass;
        expected.push_back(Op::EndKit);
        EXPECT_EQ(last, expected) << c.name;
        EXPECT_EQ(run.exitCode, 0) << c.name;
        // Only passes 1 to 3 reach a present.
        EXPECT_EQ(run.Count(Op::PresentFrame), 3) << c.name;
    }
}

TEST(FrameLoop, OnlyTheEscapeKeyEndsTheGame)
{
    Script s;
    s.maxPasses = 5;
    // Several key codes other than 1 are held on every pass.
    s.world = [](int, World& w) { w.keysDown = {2, 16, 28, 57, 200, 255}; };
    const Trace run = RunGame(s);
    EXPECT_EQ(run.passes, 6);   // ended only by the scripted close after five passes
    // Passes 1 to 5 each present; pass 6 ends at ProcessMessage.
    EXPECT_EQ(run.Count(Op::PresentFrame), 5);
}

TEST(StartUp, MissingPicturesAreNoFailure)
{
    // All twelve pictures fail to load, yet start-up goes on and all 30 passes present.
    Script s = TickEveryPass(30);
    for (const char* name : {"lumora0.png", "lumora1.png", "lumora2.png", "lumora3.png", "pirom0.png", "pirom1.png",
                             "bg.png", "block0.png", "block1.png", "start.png", "goal.png", "clear.png"})
        s.missingPictures.insert(kPicture + name);
    const Trace run = RunGame(s);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.Count(Op::PresentFrame), 30);
    // With no picture loaded, every draw carries -1 as its handle.
    for (const Call& c : run.calls)
        if (c.op == Op::DrawImageAt) {
            ASSERT_EQ(c.args[2], -1);
        }
    // She still walks, unseen.
    EXPECT_GT(run.Draws(30)[kWalkerDraw].args[0], 75 + 80);
}

TEST(StartUp, RunsAgainAndAgainInOneProcessWithTheSameResult)
{
    // Two runs in one process must make the same calls with the same four arguments, so nothing
    // the first run leaves behind may change the second; texts and results are not compared.
    const Trace first = RunGame(TickEveryPass(500));
    const Trace second = RunGame(TickEveryPass(500));
    ASSERT_EQ(first.calls.size(), second.calls.size());
    for (std::size_t i = 0; i < first.calls.size(); ++i) {
        ASSERT_EQ(first.calls[i].op, second.calls[i].op) << i;
        ASSERT_EQ(std::vector<int>(first.calls[i].args, first.calls[i].args + 4),
                  std::vector<int>(second.calls[i].args, second.calls[i].args + 4))
            << i;
    }
}

}  // namespace
