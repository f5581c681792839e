// Every read of the stage grid goes through StageCell, which must answer
// wall for any cell outside the grid and never read there. The built-in
// layout has walls all around its edge, so a lookup that clamped to the
// nearest edge cell or wrapped to the next row would look right on it; these
// grids have no walls at all, and a code of its own in every cell.
#include "stage.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

constexpr int kWall = 1;

// Codes from 100 up, one per cell, none of them a wall.
void Numbered(StageGrid& grid)
{
    for (int r = 0; r < intStageRows; ++r)
        for (int c = 0; c < intStageColumns; ++c) grid[r][c] = 100 + r * intStageColumns + c;
}

TEST(StageCells, OutsideTheGridIsAlwaysAWallAndInsideIsTheCell)
{
    StageGrid grid;
    Numbered(grid);
    struct Case {
        int row, column;
        int code;   // what StageCell must answer
    };
    const Case cases[] = {
        // Just past each edge, beside cells that are not walls.
        {-1, 0, kWall},   {-1, 21, kWall},  {16, 0, kWall},   {16, 21, kWall},  {0, -1, kWall},
        {15, -1, kWall},  {0, 22, kWall},   {15, 22, kWall},  {-1, -1, kWall},  {16, 22, kWall},
        // Where a flat index would land on another row's cell.
        {1, -1, kWall},   {2, 22, kWall},   {1, 22, kWall},   {14, 22, kWall},  {15, -22, kWall},
        // Far away, and at the ends of int.
        {1000, 5, kWall}, {5, 1000, kWall}, {INT_MIN, 0, kWall}, {0, INT_MIN, kWall}, {INT_MAX, 0, kWall},
        {0, INT_MAX, kWall}, {INT_MIN, INT_MAX, kWall}, {-100000, -100000, kWall},
        // The corners and edges inside.
        {0, 0, 100},      {0, 21, 121},     {15, 0, 100 + 15 * 22}, {15, 21, 100 + 15 * 22 + 21}, {1, 0, 122},
        {14, 21, 100 + 14 * 22 + 21},
    };
    for (const Case& c : cases) EXPECT_EQ(StageCell(grid, c.row, c.column), c.code) << c.row << "," << c.column;
}

TEST(StageCells, EveryCellOfABandAroundTheGrid)
{
    StageGrid grid;
    Numbered(grid);
    for (int r = -3; r < intStageRows + 3; ++r) {
        for (int c = -3; c < intStageColumns + 3; ++c) {
            const bool inside = r >= 0 && r < intStageRows && c >= 0 && c < intStageColumns;
            ASSERT_EQ(StageCell(grid, r, c), inside ? grid[r][c] : kWall) << r << "," << c;
        }
    }
    // An empty grid: the cell under any cell beyond it is still a wall.
    StageGrid empty{};
    for (int c = -3; c < intStageColumns + 3; ++c) {
        const bool inside = c >= 0 && c < intStageColumns;
        ASSERT_EQ(StageCell(empty, intStageRows - 1, c), inside ? 0 : kWall) << c;
        ASSERT_EQ(StageCell(empty, intStageRows, c), kWall) << c;
    }
}

}  // namespace
