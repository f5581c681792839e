// The stage grid, its lookups and the tile drawing.
#include "game_scripts.h"
#include "stage.h"

#include <gtest/gtest.h>

#include <map>

using namespace script;

namespace {

// The layout has 352 cells: 119 zeros, 231 walls (1), one start (2) and one goal (3), inside a
// border of 1s along rows 0 and 15 and columns 0 and 21.
TEST(Stage, FillHoldsTheBuiltInLayout)
{
    StageGrid intStage;
    int intStart = -1;
    int intGoal = -1;
    // The -1 starting values show that FillStage writes the start and goal back through its
    // arguments.
    FillStage(intStage, intStart, intGoal);
    EXPECT_EQ(intStart, 2);
    EXPECT_EQ(intGoal, 3);

    std::map<int, int> counts;
    for (const auto& row : intStage)
        for (int cell : row) ++counts[cell];
    // The four counts add up to 352, the whole grid, so no other cell value appears.
    EXPECT_EQ(counts, (std::map<int, int>{{0, 119}, {1, 231}, {2, 1}, {3, 1}}));
    EXPECT_EQ(intStage[1][3], 2);
    EXPECT_EQ(intStage[14][1], 3);
    EXPECT_EQ(intStage[2][3], 1);    // she starts on firm ground
    EXPECT_EQ(intStage[15][1], 1);

    for (int c = 0; c < intStageColumns; ++c) {
        EXPECT_EQ(intStage[0][c], 1) << c;
        EXPECT_EQ(intStage[15][c], 1) << c;
    }
    for (int r = 0; r < intStageRows; ++r) {
        EXPECT_EQ(intStage[r][0], 1) << r;
        EXPECT_EQ(intStage[r][21], 1) << r;
    }
    // A few cells along her way, row by row.
    EXPECT_EQ(intStage[2][18], 0);
    EXPECT_EQ(intStage[4][20], 0);
    EXPECT_EQ(intStage[5][20], 0);
    EXPECT_EQ(intStage[9][19], 1);
    EXPECT_EQ(intStage[12][14], 1);
    EXPECT_EQ(intStage[11][13], 0);
}

TEST(Stage, LookupsOutsideTheGridReadAsWalls)
{
    const BuiltInStage stage;
    const auto& [intStage, intStart, intGoal] = stage;
    // Each pair falls outside on at least one side; for example, (14, 22) is one column past
    // column 21 and (17, 21) is two rows past row 15.
    const int outside[][2] = {{-1, 0}, {16, 5}, {14, 22}, {15, 22}, {14, -1}, {-5, -5}, {1000, 1000}, {17, 21}};
    for (const auto& rc : outside) EXPECT_EQ(StageCell(intStage, rc[0], rc[1]), 1) << rc[0] << "," << rc[1];
    // Inside the grid, the lookup must return exactly the stored cell.
    for (int r = 0; r < intStageRows; ++r)
        for (int c = 0; c < intStageColumns; ++c) ASSERT_EQ(StageCell(intStage, r, c), intStage[r][c]);
}

TEST(Stage, EveryPlayPassDrawsAllTilesColumnByColumn)
{
    const Trace run = RunGame(TickEveryPass(3));
    const BuiltInStage stage;
    const auto& [intStage, intStart, intGoal] = stage;
    const std::map<int, int> tileOf = {
        {0, Handle("block0.png")}, {1, Handle("block1.png")}, {2, Handle("start.png")}, {3, Handle("goal.png")}};

    for (int pass = 1; pass <= 3; ++pass) {
        const std::vector<Call> draws = run.Draws(pass);
        ASSERT_EQ(draws.size(), static_cast<std::size_t>(kPlayPassDraws));
        // Tile draws follow the background draws in column-major order: the tile at row r, column
        // c is draw kBackgroundDraws + 16c + r, placed at pixel (30c, 30r).
        int i = kBackgroundDraws;
        for (int c = 0; c < intStageColumns; ++c) {
            for (int r = 0; r < intStageRows; ++r, ++i) {
                ASSERT_EQ(draws[i].args[0], 30 * c) << i;
                ASSERT_EQ(draws[i].args[1], 30 * r) << i;
                ASSERT_EQ(draws[i].args[2], tileOf.at(intStage[r][c])) << r << "," << c;
                ASSERT_EQ(draws[i].args[3], 1);
            }
        }
        // Spot checks: the first, second, 17th and last tile draws.
        EXPECT_EQ(draws[12].args[0], 0);
        EXPECT_EQ(draws[13].args[1], 30);
        EXPECT_EQ(draws[12 + 16].args[0], 30);
        // The last tile is at column 21, row 15: 21·16 + 15 = 351 draws in, at (630, 450).
        EXPECT_EQ(draws[12 + 351].args[0], 630);
        EXPECT_EQ(draws[12 + 351].args[1], 450);
        // The start cell (row 1, column 3) and goal cell (row 14, column 1).
        EXPECT_EQ(draws[12 + 3 * 16 + 1].args[2], Handle("start.png"));
        EXPECT_EQ(draws[12 + 1 * 16 + 14].args[2], Handle("goal.png"));
    }
}

TEST(Stage, AMissingTileLeavesOnlyItsCellsEmpty)
{
    Script s = TickEveryPass(1);
    // Only block0.png fails, so its 119 cells draw with handle -1 while the 231 block1.png cells
    // keep their handle.
    s.missingPictures = {kPicture + "block0.png"};
    const Trace run = RunGame(s);
    const std::vector<Call> draws = run.Draws(1);
    int missing = 0;
    int walls = 0;
    for (int i = kBackgroundDraws; i < kWalkerDraw; ++i) {
        missing += draws[i].args[2] == -1;
        walls += draws[i].args[2] == Handle("block1.png");
    }
    EXPECT_EQ(missing, 119);
    EXPECT_EQ(walls, 231);
}

}  // namespace
