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
            runPass_ = 0;
            scroll_ = 0;
            walkerX_ = 75;
            walkerY_ = 30;
            dir_ = 1;
            cleared_ = false;
            pressOld_ = false;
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
        if (cleared_) {
            // Cleared: other buttons for a while, then the left one alone.
            w.buttons = ++clearedPasses_ > 20 && rng_() % 8 == 0 ? 1 : static_cast<int>(rng_() % 32);
            if (w.buttons == 1 && clearedPasses_ <= 20) w.buttons = 3;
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
            if (walkerX_ + 15 > (intStageColumns + 2) * intCellSize) want_ = -1;
            if (walkerX_ + 15 < -2 * intCellSize) want_ = 1;
            const bool odd = pass % 2 == 1;
            const bool press = WallAtHer() ? dir_ == want_ : dir_ != want_;
            w.buttons = odd && press && rng_() % 64 != 0 ? 1 : 0;
            step = odd ? static_cast<std::uint32_t>(rng_() % 51) : 51 + static_cast<std::uint32_t>(rng_() % 1950);
            AimAtHer(w);
        } else {
            w.buttons = rng_() % 3 == 0 ? 1 : 0;
            step = static_cast<std::uint32_t>(rng_() % 200);
            if (rng_() % 2 == 0) AimAtHer(w); else AimAnywhere(w);
        }
        const std::uint32_t before = clock_;
        clock_ += step;
        if (rng_() % 4000 == 0) clock_ += 0x80000000u;   // a jump of 2^31 either way
        if (clock_ < before) ++wraps_;
        w.clock = static_cast<int>(clock_);

        // Keys: now and then some that do nothing, very rarely Escape; and
        // very rarely the window is closed.
        if (rng_() % 1000 == 0) {
            w.keysDown.clear();
            for (int k = 0, n = static_cast<int>(rng_() % 4); k < n; ++k) w.keysDown.insert(2 + static_cast<int>(rng_() % 254));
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
            ++runPass_;
            ++passes_;
            draws_ = 0;
            presented_ = false;
            break;
        case Op::DrawImageAt: Draw(c); break;
        case Op::ReadMillisecondClock:
            if (c.args[0] != 0) Fault(c, "the clock is read with 0");
            break;
        case Op::ReadMousePosition:
            if (c.args[0] != world_->mouseX || c.args[1] != world_->mouseY) Fault(c, "the mouse as the world has it");
            break;
        case Op::PresentFrame: presented_ = true; break;
        case Op::EndKit:
            EndPass();
            ++runs_;
            break;
        case Op::ReadKeyboardState:
        case Op::ClearDrawTarget:
        case Op::ReadMouseButtons:
            if (runPass_ == 0) Fault(c, "a loop call before the loop");
            break;
        default:
            if (runPass_ != 0) Fault(c, "a start-up call inside the loop");
            break;
        }
    }

    long passes() const { return passes_; }
    long faults() const { return faults_; }
    std::string firstFaults() const { return firstFaults_; }
    std::string Summary() const
    {
        std::ostringstream s;
        s << passes_ << " passes in " << runs_ << " runs, " << clears_ << " clears, " << reversals_
          << " presses on her (" << reversalsInBorderOrBeyond_ << " in a border wall or beyond), " << beyond_ << " passes beyond the grid, " << backFromBeyond_
          << " returns from beyond it, " << inBorder_ << " passes in a border wall, " << wraps_ << " clock wraps";
        return s.str();
    }
    long clears() const { return clears_; }
    long reversals() const { return reversals_; }
    long beyond() const { return beyond_; }
    long backFromBeyond() const { return backFromBeyond_; }
    long inBorder() const { return inBorder_; }
    long reversalsInBorderOrBeyond() const { return reversalsInBorderOrBeyond_; }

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
        const int column = static_cast<int>((walkerX_ + 15.5) / intCellSize);
        const int row = walkerY_ / intCellSize;
        return StageCell(stage_, row, column) == 1;
    }

    void AimAtHer(World& w)
    {
        // The pointer's tip (15, 8) from its corner near the middle of her
        // drawn box; a tick in the pass moves her at most 7 pixels first.
        w.mouseX = walkerX_ + static_cast<int>(rng_() % 9) - 4;
        w.mouseY = walkerY_ + 7 + static_cast<int>(rng_() % 9) - 4;
    }

    void Fault(const Call& c, const char* what)
    {
        if (++faults_ <= 10) {
            std::ostringstream s;
            s << "run pass " << runPass_ << ", draw " << draws_ << ": " << Name(c.op) << "(" << c.args[0] << ", "
              << c.args[1] << ", " << c.args[2] << ", " << c.args[3] << "): " << what << "\n";
            firstFaults_ += s.str();
        }
    }

    void Draw(const Call& c)
    {
        const int i = draws_++;
        const int x = c.args[0];
        const int y = c.args[1];
        const int handle = c.args[2];
        if (c.args[3] != 1) Fault(c, "drawn with flag 1");
        if (cleared_) {
            if (i != 0 || x != 0 || y != 0 || handle != kClear) Fault(c, "a cleared pass draws the clear picture at (0, 0) alone");
            return;
        }
        if (i < kBackgroundDraws) {
            if (i == 0 && handle == kClear) {   // she reached the goal in the last pass
                cleared_ = true;
                clearedPasses_ = 0;
                ++clears_;
                if (x != 0 || y != 0) Fault(c, "the clear picture at (0, 0)");
                return;
            }
            if (i == 0 && (x < -299 || x > 0 || y != x)) Fault(c, "the backdrop's offset between -299 and 0");
            if (handle != kBackground || x != scroll_ + 300 * (i / 3) || y != scroll_ + 300 * (i % 3))
                Fault(c, "the backdrop's copy at its place on the drifting grid");
            if (i == kBackgroundDraws - 1) scroll_ = scroll_ == -299 ? 0 : scroll_ - 1;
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
            if (down && !pressOld_ && walkerX_ - 15 <= x && x <= walkerX_ + 15 && walkerY_ <= y + 8 &&
                y + 8 <= walkerY_ + 30) {
                ++reversals_;
                dir_ = -dir_;
                if (inBorderNow_ || beyondNow_) ++reversalsInBorderOrBeyond_;
            }
            pressOld_ = down;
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
        const int dx = x - walkerX_;
        const int dy = y - walkerY_;
        if (dx < -7 || dx > 7 || dy < 0 || dy > 7 || (dx != 0 && dy != 0)) Fault(c, "a walk or a fall of one tick");
        if (dx != 0) dir_ = dx > 0 ? 1 : -1;
        if (y < intCellSize || y >= 15 * intCellSize) Fault(c, "within rows 1 to 14");

        // Her cell's column is trunc(posx), with posx*30 in [x + 15, x + 16).
        // One pixel of margin keeps rounding at a cell's edge out of it.
        const bool beyondRight = x + 15 >= intCellSize * intStageColumns + 1;   // posx > 22
        const bool beyondLeft = x + 16 <= -intCellSize - 1;                      // posx < -1
        const bool beyond = beyondLeft || beyondRight;
        // Beyond the grid every cell reads as a wall (StageCell), the cell
        // under her too: she must not fall there, whatever she is doing.
        if (beyond && dy != 0) Fault(c, "no fall beyond the grid");
        if (beyond) ++beyond_;
        beyondNow_ = beyond;
        const bool inBorder = (x + 16 <= 1 * intCellSize - 1 && x + 15 >= 0 + 1) ||
                              (x + 15 >= 21 * intCellSize + 1 && x + 16 <= 22 * intCellSize - 1);
        if (inBorder) ++inBorder_;
        inBorderNow_ = inBorder;
        const bool open = x + 15 >= intCellSize + 1 && x + 16 <= 21 * intCellSize - 1;
        if (open && wasBeyond_) ++backFromBeyond_;
        if (beyond) wasBeyond_ = true;
        if (open) wasBeyond_ = false;
        walkerX_ = x;
        walkerY_ = y;
    }

    // The checks of a whole pass, at its end.
    void EndPass()
    {
        if (runPass_ == 0) return;
        const int expected = cleared_ ? 1 : kPlayPassDraws;
        // A pass that ends early (Escape, a closed window, the click that
        // ends a cleared game) draws nothing or, cleared, its one picture.
        const bool ok = presented_ ? draws_ == expected : (draws_ == 0 || (cleared_ && draws_ == 1));
        if (!ok) {
            Call c{Op::ProcessMessage, runPass_, {draws_, expected, presented_ ? 1 : 0, 0}, {}, 0};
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
    int dir_ = 1;    // the way she walks, as far as her moves and the presses tell

    int runPass_ = 0;
    int draws_ = 0;
    bool presented_ = false;
    int scroll_ = 0;
    int walkerX_ = 75;
    int walkerY_ = 30;
    bool pressOld_ = false;
    bool cleared_ = false;
    int clearedPasses_ = 0;
    bool wasBeyond_ = false;

    long passes_ = 0;
    long runs_ = 0;
    long clears_ = 0;
    long reversals_ = 0;
    long beyond_ = 0;
    long backFromBeyond_ = 0;
    long inBorder_ = 0;
    long reversalsInBorderOrBeyond_ = 0;
    bool inBorderNow_ = false;
    bool beyondNow_ = false;
    long wraps_ = 0;
    long faults_ = 0;
    std::string firstFaults_;
};

TEST(Soak, AMillionPassesOfRandomPlayKeepEveryCallInBounds)
{
    const long total = SoakPasses();
    Soak soak;
    while (soak.passes() < total) {
        Script s;
        s.record = false;
        s.maxPasses = static_cast<int>(total - soak.passes());
        s.world = [&soak](int pass, World& w) { soak.Play(pass, w); };
        s.observe = [&soak](const Call& c) { soak.Observe(c); };
        const Trace run = RunGame(s);
        ASSERT_EQ(run.exitCode, 0);
        ASSERT_TRUE(run.calls.empty());
        if (soak.faults() > 0) break;
    }
    EXPECT_EQ(soak.faults(), 0) << soak.firstFaults();
    std::cout << soak.Summary() << "\n";

    // The run must have done what it is for: many turns, spells in the
    // border walls and beyond the grid and back, and some cleared games.
    EXPECT_GT(soak.reversals(), total / 100) << soak.Summary();
    EXPECT_GT(soak.inBorder(), 0) << soak.Summary();
    EXPECT_GT(soak.reversalsInBorderOrBeyond(), 0) << soak.Summary();
    EXPECT_GT(soak.beyond(), 0) << soak.Summary();
    EXPECT_GT(soak.backFromBeyond(), 0) << soak.Summary();
    EXPECT_GT(soak.clears(), 0) << soak.Summary();
}

}  // namespace
