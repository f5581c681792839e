// The walker's movement step on the 50-ms tick, and the goal test.
#pragma once

#include "stage.h"
#include "walker.h"

// Once more than cp_lumora.interval ms have passed since intMoveTime: she
// falls 0.2 cell when the cell below hers is empty, else walks 0.1 cell her
// way, first turning back when the cell she stands in is a wall.
void RunMovementTick(int& intMoveTime, const StageGrid& intStage, int intStart, int intGoal,
                     CharPosition& cp_lumora, CharGraphic& cg_lumora);

// Whether she stands in the goal cell.
bool IsInGoal(const StageGrid& intStage, int intGoal, const CharPosition& cp_lumora);
