/*
 * Converts the walker's cell position to pixels, flips her animation frame, puts her on the start
 * cell and advances her frame on a 500-ms timer.
 */
#include "walker.h"

#include "kit.h"
#include "timer.h"

namespace {

constexpr int intAnimPeriod = 500;

}  // namespace

void SetScreenPosition(const CharPosition& cp_lumora, CharGraphic& cg_lumora)
{
    // The casts truncate toward zero: x 3.0 and y 1.2 give pixel 90 - 15 = 75 and pixel 36.
    cg_lumora.x = static_cast<int>(cp_lumora.x * 30.0) - 15;
    cg_lumora.y = static_cast<int>(cp_lumora.y * 30.0);
}

void ToggleFrame(const CharPosition& cp_lumora, CharGraphic& cg_lumora)
{
    if (cp_lumora.left) {
        cg_lumora.frame = cg_lumora.frame == 0 ? 1 : 0;
    } else {
        cg_lumora.frame = cg_lumora.frame == 2 ? 3 : 2;
    }
}

void PlaceOnStart(const StageGrid& intStage, int intStart, CharPosition& cp_lumora, CharGraphic& cg_lumora)
{
    for (int intRow = 0; intRow < intStageRows; ++intRow) {
        for (int intColumn = 0; intColumn < intStageColumns; ++intColumn) {
            if (intStage[intRow][intColumn] != intStart) continue;
            cp_lumora.x = static_cast<double>(intColumn);
            cp_lumora.y = static_cast<double>(intRow);
            SetScreenPosition(cp_lumora, cg_lumora);
            ToggleFrame(cp_lumora, cg_lumora);
        }
    }
}

void RunAnimationTimer(int& intAnimTime, const CharPosition& cp_lumora, CharGraphic& cg_lumora)
{
    if (ClockDifference(ReadMillisecondClock(0), intAnimTime) <= intAnimPeriod) return;
    // The new stamp is the clock now, so each frame change waits a further 500 ms from when the
    // last one happened.
    intAnimTime = ReadMillisecondClock(0);
    ToggleFrame(cp_lumora, cg_lumora);
}
