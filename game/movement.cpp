/*
 * Moves the walker one step per elapsed tick and tests for the goal; grid reads go through
 * StageCell, so cells off the grid act as walls.
 */
#include "movement.h"

#include "kit.h"
#include "timer.h"

void RunMovementTick(int& intMoveTime, const StageGrid& intStage, int intStart, int intGoal,
                     CharPosition& cp_lumora, CharGraphic& cg_lumora)
{
    // The step needs strictly more than interval ms: with a stamp of 1000 and an interval of 50, a
    // clock of 1050 waits and 1051 steps.
    if (ClockDifference(ReadMillisecondClock(0), intMoveTime) <= cp_lumora.interval) return;
    // The stamp becomes the current clock, not stamp plus interval, so a late tick is not made up.
    intMoveTime = ReadMillisecondClock(0);

    const int intColumn = static_cast<int>(cp_lumora.x);
    const int intRow = static_cast<int>(cp_lumora.y);
    if (StageCell(intStage, intRow + 1, intColumn) == 0) {
        cp_lumora.y = cp_lumora.y + 0.2;
    } else {
        // The start and goal codes are nonzero but do not turn her.
        const int intCell = StageCell(intStage, intRow, intColumn);
        if (intCell != 0 && intCell != intStart && intCell != intGoal) {
            // A turn: face the other way and take one step back first, so
            // together with the walk below she moves two steps back.
            if (cp_lumora.left) {
                cp_lumora.left = false;
                cp_lumora.x = cp_lumora.x + 0.1;
            } else {
                cp_lumora.left = true;
                cp_lumora.x = cp_lumora.x - 0.1;
            }
        }
        if (cp_lumora.left) {
            cp_lumora.x = cp_lumora.x - 0.1;
        } else {
            cp_lumora.x = cp_lumora.x + 0.1;
        }
    }
    SetScreenPosition(cp_lumora, cg_lumora);
    ToggleFrame(cp_lumora, cg_lumora);
}

bool IsInGoal(const StageGrid& intStage, int intGoal, const CharPosition& cp_lumora)
{
    // Both coordinates truncate, so x 1.9 and y 14.0 read the cell in row 14, column 1.
    return StageCell(intStage, static_cast<int>(cp_lumora.y), static_cast<int>(cp_lumora.x)) == intGoal;
}
