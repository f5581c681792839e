// The whole game under the scripted kit for a long run of passes with a
// seeded random player: the mouse anywhere, in and far outside the window,
// every button mask, long spells of clicks on the walker (so she turns many
// times, also while she stands in a wall and beyond the grid), and a clock
// that jumps about and wraps. Every call the game makes is checked as it is
// made; nothing is kept, so the run's memory stays flat.
//
// The number of passes is HONO_SOAK_PASSES, a million where it is not set.
#include "game_scripts.h"
#include "stage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

using namespace script;

namespace {

long SoakPasses()
{
    const char* text = std::getenv("HONO_SOAK_PASSES");
    const long n = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return n > 0 ? n : 1000000;
}

// What the random player does in a spell of passes.
enum class Spell {
    Wild,       // anything: mouse anywhere, any mask, any clock step
    Steer,      // clicks that send her one way, into and through walls and back
    Nudge,      // now and then a click on her, the clock in small steps
};

// What the soak has seen, for the checks that it did what it is for.
struct Tally {
    long passes = 0;
    long runs = 0;
    long clears = 0;
    long presses = 0;         // presses that turn her
    long pressesInWall = 0;   // of them, in a border wall or beyond the grid
    long beyond = 0;          // passes with her beyond the grid
    long backFromBeyond = 0;  // returns from there to open ground
    long inBorder = 0;        // passes with her in a border wall
    long wraps = 0;           // clock wraps past 2^32
    long faults = 0;
};

// One run of the game as the checks follow it; a new run starts afresh.
struct Run {
    int pass = 0;
    int draws = 0;            // in this pass so far
    bool presented = false;
    int scroll = 0;           // the backdrop's offset for the next play pass
    int walkerX = 75;         // where she was drawn last: on the start cell
    int walkerY = 30;
    int dir = 1;              // the way she walks, as far as her moves and the presses tell
    bool pressOld = false;
    bool cleared = false;
    int clearedPasses = 0;
    bool inBorderNow = false;
    bool beyondNow = false;
    bool wasBeyond = false;
};

// Checks every call of the game as it comes, and keeps what the player needs
// to aim at her. It only counts and keeps the first few faults: the run is
// hundreds of millions of calls.
class Soak {
public:
    Soak()
    {
        int intStart = 0;
        int intGoal = 0;
        FillStage(stage_, intStart, intGoal);
    }

    // The player's move for one pass, seen at the pass's ProcessMessage.
    void Play(int pass, World& w)
    {
        if (pass == 0) {
            // A new run of the game: she starts afresh on the start cell.
            run_ = Run{};
            w.keysDown.clear();
            w.processMessage = 0;
            w.buttons = 0;
            world_ = &w;
            return;
        }
        if (--spellLeft_ <= 0) {
            spell_ = static_cast<Spell>(rng_() % 3);
            spellLeft_ = 100 + static_cast<int>(rng_() % 3000);
            want_ = rng_() % 2 == 0 ? 1 : -1;
        }

        std::uint32_t step = 0;
        if (run_.cleared) {
            // Cleared: other buttons for a while, then the left one alone.
            w.buttons = ++run_.clearedPasses > 20 && rng_() % 8 == 0 ? 1 : static_cast<int>(rng_() % 32);
            if (w.buttons == 1 && run_.clearedPasses <= 20) w.buttons = 3;
            step = static_cast<std::uint32_t>(rng_() % 2001);
            AimAnywhere(w);
        } else if (spell_ == Spell::Wild) {
            w.buttons = static_cast<int>(rng_() % 32);
            step = static_cast<std::uint32_t>(rng_() % 2001);
            AimAnywhere(w);
        } else if (spell_ == Spell::Steer) {
            // A tick in every even pass, with the button up; in the odd ones
            // no tick, and a press on her where it sends her the wanted way.
            // In open ground she keeps her way, so a press turns her; in a
            // wall (and beyond the grid, which reads as wall) every tick
            // turns her, so a press before it keeps her going.
            // Two cells beyond the grid she is sent back for the rest of
            // the spell.
            if (run_.walkerX + 15 > (intStageColumns + 2) * intCellSize) want_ = -1;
            if (run_.walkerX + 15 < -2 * intCellSize) want_ = 1;
            const bool odd = pass % 2 == 1;
            const bool press = WallAtHer() ? run_.dir == want_ : run_.dir != want_;
            w.buttons = odd && press && rng_() % 64 != 0 ? 1 : 0;
            step = static_cast<std::uint32_t>(odd ? rng_() % 51 : 51 + rng_() % 1950);
            AimAtHer(w);
        } else {
            w.buttons = rng_() % 3 == 0 ? 1 : 0;
            step = static_cast<std::uint32_t>(rng_() % 200);
            if (rng_() % 2 == 0)
                AimAtHer(w);
            else
                AimAnywhere(w);
        }
        const std::uint32_t before = clock_;
        clock_ += step;
        if (rng_() % 4000 == 0) clock_ += 0x80000000u;   // a jump of 2^31 either way
        if (clock_ < before) ++tally_.wraps;
        w.clock = static_cast<int>(clock_);

        // Keys: now and then some that do nothing, very rarely Escape; and
        // very rarely the window is closed.
        if (rng_() % 1000 == 0) {
            w.keysDown.clear();
            for (int k = 0, n = static_cast<int>(rng_() % 4); k < n; ++k)
                w.keysDown.insert(2 + static_cast<int>(rng_() % 254));
        }
        if (rng_() % 200000 == 0) w.keysDown.insert(1);
        w.processMessage = rng_() % 300000 == 0 ? -1 : 0;
        world_ = &w;
    }

    // Sees every call of the game.
    void Observe(const Call& c)
    {
        switch (c.op) {
        case Op::ProcessMessage:
            EndPass();
            ++run_.pass;
            ++tally_.passes;
            run_.draws = 0;
            run_.presented = false;
            break;
        case Op::DrawImageAt: Draw(c); break;
        case Op::ReadMillisecondClock:
            if (c.args[0] != 0) Fault(c, "the clock is read with 0");
            break;
        case Op::ReadMousePosition:
            if (c.args[0] != world_->mouseX || c.args[1] != world_->mouseY)
                Fault(c, "the mouse as the world has it");
            break;
        case Op::PresentFrame: run_.presented = true; break;
        case Op::EndKit:
            EndPass();
            ++tally_.runs;
            break;
        case Op::ReadKeyboardState:
        case Op::ClearDrawTarget:
        case Op::ReadMouseButtons:
            if (run_.pass == 0) Fault(c, "a loop call before the loop");
            break;
        default:
            if (run_.pass != 0) Fault(c, "a start-up call inside the loop");
            break;
        }
    }

    const Tally& tally() const { return tally_; }
    const std::string& firstFaults() const { return firstFaults_; }
    std::string Summary() const
    {
        const Tally& t = tally_;
        std::ostringstream s;
        s << t.passes << " passes in " << t.runs << " runs, " << t.clears << " clears, " << t.presses
          << " presses on her (" << t.pressesInWall << " in a border wall or beyond), " << t.beyond
          << " passes beyond the grid, " << t.backFromBeyond << " returns from beyond it, " << t.inBorder
          << " passes in a border wall, " << t.wraps << " clock wraps";
        return s.str();
    }

private:
    void AimAnywhere(World& w)
    {
        // Mostly near the window, now and then very far outside it.
        const int range = rng_() % 64 == 0 ? 2000000 : 2000;
        w.mouseX = static_cast<int>(rng_() % (2 * range + 640)) - range;
        w.mouseY = static_cast<int>(rng_() % (2 * range + 480)) - range;
    }
    // Whether the cell she stands in turns her: a wall, or outside the grid.
    bool WallAtHer() const
    {
        const int column = static_cast<int>((run_.walkerX + 15.5) / intCellSize);
        const int row = run_.walkerY / intCellSize;
        return StageCell(stage_, row, column) == 1;
    }

    void AimAtHer(World& w)
    {
        // The pointer's tip (15, 8) from its corner near the middle of her
        // drawn box; a tick in the pass moves her at most 7 pixels first.
        w.mouseX = run_.walkerX + static_cast<int>(rng_() % 9) - 4;
        w.mouseY = run_.walkerY + 7 + static_cast<int>(rng_() % 9) - 4;
    }

    void Fault(const Call& c, const char* what)
    {
        if (++tally_.faults <= 10) {
            std::ostringstream s;
            s << "run pass " << run_.pass << ", draw " << run_.draws << ": " << Name(c.op) << "(" << c.args[0]
              << ", " << c.args[1] << ", " << c.args[2] << ", " << c.args[3] << "): " << what << "\n";
            firstFaults_ += s.str();
        }
    }

    void Draw(const Call& c)
    {
        const int i = run_.draws++;
        const int x = c.args[0];
        const int y = c.args[1];
        const int handle = c.args[2];
        if (c.args[3] != 1) Fault(c, "drawn with flag 1");
        if (run_.cleared) {
            if (i != 0 || x != 0 || y != 0 || handle != kClear)
                Fault(c, "a cleared pass draws the clear picture at (0, 0) alone");
            return;
        }
        if (i < kBackgroundDraws) {
            if (i == 0 && handle == kClear) {   // she reached the goal in the last pass
                run_.cleared = true;
                run_.clearedPasses = 0;
                ++tally_.clears;
                if (x != 0 || y != 0) Fault(c, "the clear picture at (0, 0)");
                return;
            }
            if (i == 0 && (x < -299 || x > 0 || y != x)) Fault(c, "the backdrop's offset between -299 and 0");
            if (handle != kBackground || x != run_.scroll + 300 * (i / 3) || y != run_.scroll + 300 * (i % 3))
                Fault(c, "the backdrop's copy at its place on the drifting grid");
            if (i == kBackgroundDraws - 1) run_.scroll = run_.scroll == -299 ? 0 : run_.scroll - 1;
        } else if (i < kWalkerDraw) {
            const int k = i - kBackgroundDraws;
            const int column = k / intStageRows;
            const int row = k % intStageRows;
            if (x != intCellSize * column || y != intCellSize * row || handle != kTile[stage_[row][column]])
                Fault(c, "the tiles column by column");
        } else if (i == kWalkerDraw) {
            Walker(c, x, y, handle);
        } else if (i == kPointerDraw) {
            const bool down = world_->buttons == 1;
            if (x != world_->mouseX || y != world_->mouseY || handle != (down ? kPointerDown : kPointerUp))
                Fault(c, "the pointer at the mouse, pressed only for the left button alone");
            // The press that turns her: newly down, its tip in her box.
            const bool onHer = run_.walkerX - 15 <= x && x <= run_.walkerX + 15 && run_.walkerY <= y + 8 &&
                               y + 8 <= run_.walkerY + 30;
            if (down && !run_.pressOld && onHer) {
                ++tally_.presses;
                run_.dir = -run_.dir;
                if (run_.inBorderNow || run_.beyondNow) ++tally_.pressesInWall;
            }
            run_.pressOld = down;
        } else {
            Fault(c, "no more than 366 draws in a play pass");
        }
    }

    // Her drawing position from one pass to the next: at most one tick per
    // pass, so she stays, walks (at most two steps of 0.1 cell on a turn,
    // 3 pixels each, give or take one for truncation) or falls 0.2 cell, and
    // never rises or leaves the stage's rows.
    void Walker(const Call& c, int x, int y, int handle)
    {
        if (handle < kWalker0 || handle > kWalker0 + 3) Fault(c, "one of her four pictures");
        const int dx = x - run_.walkerX;
        const int dy = y - run_.walkerY;
        if (dx < -7 || dx > 7 || dy < 0 || dy > 7 || (dx != 0 && dy != 0)) Fault(c, "a walk or a fall of one tick");
        if (dx != 0) run_.dir = dx > 0 ? 1 : -1;
        if (y < intCellSize || y >= 15 * intCellSize) Fault(c, "within rows 1 to 14");

        // Her cell's column is trunc(posx), with posx*30 in [x + 15, x + 16).
        // One pixel of margin keeps rounding at a cell's edge out of it.
        const bool beyondRight = x + 15 >= intCellSize * intStageColumns + 1;   // posx > 22
        const bool beyondLeft = x + 16 <= -intCellSize - 1;                      // posx < -1
        const bool beyond = beyondLeft || beyondRight;
        // Beyond the grid every cell reads as a wall (StageCell), the cell
        // under her too: she must not fall there, whatever she is doing.
        if (beyond && dy != 0) Fault(c, "no fall beyond the grid");
        if (beyond) ++tally_.beyond;
        run_.beyondNow = beyond;
        const bool inBorder = (x + 16 <= 1 * intCellSize - 1 && x + 15 >= 0 + 1) ||
                              (x + 15 >= 21 * intCellSize + 1 && x + 16 <= 22 * intCellSize - 1);
        if (inBorder) ++tally_.inBorder;
        run_.inBorderNow = inBorder;
        const bool open = x + 15 >= intCellSize + 1 && x + 16 <= 21 * intCellSize - 1;
        if (open && run_.wasBeyond) ++tally_.backFromBeyond;
        if (beyond) run_.wasBeyond = true;
        if (open) run_.wasBeyond = false;
        run_.walkerX = x;
        run_.walkerY = y;
    }

    // The checks of a whole pass, at its end.
    void EndPass()
    {
        if (run_.pass == 0) return;
        const int expected = run_.cleared ? 1 : kPlayPassDraws;
        // A pass that ends early (Escape, a closed window, the click that
        // ends a cleared game) draws nothing or, cleared, its one picture.
        const bool ok =
            run_.presented ? run_.draws == expected : (run_.draws == 0 || (run_.cleared && run_.draws == 1));
        if (!ok) {
            Call c{Op::ProcessMessage, run_.pass, {run_.draws, expected, run_.presented ? 1 : 0, 0}, {}, 0};
            Fault(c, "366 draws in a play pass, 1 in a cleared one");
        }
    }

    // The scripted kit's handles of the game's pictures (lumora0..3 come
    // one after another).
    const int kWalker0 = Handle("lumora0.png");
    const int kPointerUp = Handle("pirom0.png");
    const int kPointerDown = Handle("pirom1.png");
    const int kBackground = Handle("bg.png");
    const int kClear = Handle("clear.png");
    const int kTile[4] = {Handle("block0.png"), Handle("block1.png"), Handle("start.png"), Handle("goal.png")};

    StageGrid stage_{};
    std::mt19937 rng_{20240601u};
    std::uint32_t clock_ = 0xFFFF0000u;   // wraps past 2^32 within the first run
    World* world_ = nullptr;
    Spell spell_ = Spell::Wild;
    int spellLeft_ = 0;
    int want_ = 1;   // the way a steering spell sends her: 1 right, -1 left

    Run run_;
    Tally tally_;
    std::string firstFaults_;
};

TEST(Soak, AMillionPassesOfRandomPlayKeepEveryCallInBounds)
{
    const long total = SoakPasses();
    Soak soak;
    while (soak.tally().passes < total) {
        Script s;
        s.record = false;
        s.maxPasses = static_cast<int>(total - soak.tally().passes);
        s.world = [&soak](int pass, World& w) { soak.Play(pass, w); };
        s.observe = [&soak](const Call& c) { soak.Observe(c); };
        const Trace run = RunGame(s);
        ASSERT_EQ(run.exitCode, 0);
        ASSERT_TRUE(run.calls.empty());
        if (soak.tally().faults > 0) break;
    }
    const Tally& t = soak.tally();
    EXPECT_EQ(t.faults, 0) << soak.firstFaults();
    std::cout << soak.Summary() << "\n";

    // The run must have done what it is for: many turns, spells in the
    // border walls and beyond the grid and back, and some cleared games.
    EXPECT_GT(t.presses, total / 100) << soak.Summary();
    EXPECT_GT(t.pressesInWall, 0) << soak.Summary();
    EXPECT_GT(t.inBorder, 0) << soak.Summary();
    EXPECT_GT(t.beyond, 0) << soak.Summary();
    EXPECT_GT(t.backFromBeyond, 0) << soak.Summary();
    EXPECT_GT(t.clears, 0) << soak.Summary();
}

}  // namespace
