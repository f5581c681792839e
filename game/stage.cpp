/*
 * Builds the stage grid from a fixed text layout, reads single cells with off-grid reads counted
 * as walls, and draws a tile for each cell by indexing the block pictures with the cell's code.
 */
#include "stage.h"

#include "kit.h"

namespace {

// The built-in layout: '1' wall, '0' empty, 'S' start, 'G' goal.
constexpr const char* strLayout[intStageRows] = {
    "1111111111111111111111",
    "100S000000000000000111",
    "1111111111111111110111",
    "1111111111111111110111",
    "1000000000000000000001",
    "1011111111111111111101",
    "1011111111111111111101",
    "1000000001111111111101",
    "1111111101111111111101",
    "1100000000000000000101",
    "1101111111111111110101",
    "1100000001111000000001",
    "1111111100000011111101",
    "1111111101111111110101",
    "1G00000000000000000001",
    "1111111111111111111111",
};

}  // namespace

void FillStage(StageGrid& intStage, int& intStart, int& intGoal)
{
    // These codes also index img_block, which has four entries, so they must stay below 4.
    intStart = 2;
    intGoal = 3;
    for (int intRow = 0; intRow < intStageRows; ++intRow) {
        for (int intColumn = 0; intColumn < intStageColumns; ++intColumn) {
            // Each layout string must hold at least intStageColumns characters; any character
            // other than S, G and 0 becomes a wall.
            switch (strLayout[intRow][intColumn]) {
            case 'S': intStage[intRow][intColumn] = intStart; break;
            case 'G': intStage[intRow][intColumn] = intGoal; break;
            case '0': intStage[intRow][intColumn] = 0; break;
            default: intStage[intRow][intColumn] = 1; break;
            }
        }
    }
}

int StageCell(const StageGrid& intStage, int intRow, int intColumn)
{
    // A walker at the grid's edge thus meets a wall rather than reading outside the array.
    if (intRow < 0 || intRow >= intStageRows || intColumn < 0 || intColumn >= intStageColumns) return 1;
    return intStage[intRow][intColumn];
}

void DrawTiles(const StageGrid& intStage, const int (&img_block)[4])
{
    for (int intColumn = 0; intColumn < intStageColumns; ++intColumn) {
        for (int intRow = 0; intRow < intStageRows; ++intRow) {
            // Cell codes index img_block directly, so every code in the grid must be 0 through 3.
            DrawImageAt(intCellSize * intColumn, intCellSize * intRow, img_block[intStage[intRow][intColumn]], 1);
        }
    }
}
