// The stage: a fixed grid of 16 rows by 22 columns of 30-pixel cells.
#pragma once

constexpr int intStageRows = 16;
constexpr int intStageColumns = 22;
constexpr int intCellSize = 30;

// Cell codes 0 (empty) and 1 (wall); the start and goal codes are held in
// intStart and intGoal.
using StageGrid = int[intStageRows][intStageColumns];

// Sets intStart to 2 and intGoal to 3, then writes the built-in layout.
void FillStage(StageGrid& intStage, int& intStart, int& intGoal);

// The code of the cell in the given row and column. Every reader of the grid
// goes through here; a cell outside the grid reads as a wall.
int StageCell(const StageGrid& intStage, int intRow, int intColumn);

// Draws every cell's tile, column by column, each column top to bottom.
void DrawTiles(const StageGrid& intStage, const int (&img_block)[4]);
