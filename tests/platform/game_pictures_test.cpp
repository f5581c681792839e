// The game's own twelve pictures, loaded through the kit as the game loads
// them: each one's size and what its transparency must do on screen.
#include "kit.h"
#include "pictures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test loads pictures afresh, and TearDown releases them all so that the next test starts
// with none held by the kit.
class GamePictures : public testing::Test {
protected:
    void TearDown() override { kit::ReleasePictures(); }

    static kit::Picture Load(const std::string& name)
    {
        // Paths are relative to the working directory, so the tests must run where data/image can
        // be found.
        const int handle = LoadImageHandle(("data/image/" + name).c_str(), 1);
        // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT; on
        // a failed load the empty Picture below has width 0, so the callers' size checks stop the
        // test.
        EXPECT_GT(handle, 0) << name;
        // A copy: later loads may move the kit's own pictures.
        const kit::Picture* picture = kit::FindPicture(handle);
        return picture != nullptr ? *picture : kit::Picture{};
    }
    // Pixels are 0xAARRGGBB, row by row, so alpha is the top byte; there is no bounds check, so
    // callers check the size first.
    static unsigned Alpha(const kit::Picture& p, int x, int y) { return p.pixels[y * p.width + x] >> 24; }
    static double MeanAlpha(const kit::Picture& p)
    {
        double sum = 0;
        for (std::uint32_t px : p.pixels) sum += px >> 24;
        // An empty picture gives 0 rather than dividing by zero.
        return p.pixels.empty() ? 0 : sum / static_cast<double>(p.pixels.size());
    }
    static bool CornersClear(const kit::Picture& p)
    {
        // Needs a width and height of at least 1, since it reads row and column width-1 and
        // height-1.
        return Alpha(p, 0, 0) == 0 && Alpha(p, p.width - 1, 0) == 0 && Alpha(p, 0, p.height - 1) == 0 &&
               Alpha(p, p.width - 1, p.height - 1) == 0;
    }
};

TEST_F(GamePictures, TheWalkerFitsHerCellAndStandsOnItsBottomRow)
{
    for (int frame = 0; frame < 4; ++frame) {
        const std::string name = "lumora" + std::to_string(frame) + ".png";
        const kit::Picture p = Load(name);
        ASSERT_EQ(p.width, 30) << name;
        ASSERT_EQ(p.height, 30) << name;
        EXPECT_TRUE(CornersClear(p)) << name;
        int feet = 0;
        int middle = 0;
        for (int i = 0; i < 30; ++i) {
            // Counts the fully opaque pixels along the bottom row (y 29) and down the middle
            // column (x 15).
            feet += Alpha(p, i, 29) == 255;
            middle += Alpha(p, 15, i) == 255;
        }
        EXPECT_GT(feet, 0) << name << ": her feet stand on the bottom row";
        EXPECT_GT(middle, 10) << name << ": she is centred on her position";
    }
    // The two pairs face opposite ways: a left frame mirrored looks much
    // more like a right frame than the left frame itself does.
    const kit::Picture left = Load("lumora0.png");
    // Frames 0 and 2 stand for the two pairs; frames 1 and 3 are not compared.
    const kit::Picture right = Load("lumora2.png");
    int same = 0;
    int mirrored = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            // The fixed stride of 30 relies on the size ASSERTs in the loop above, which end the
            // test before this point if they fail.
            same += left.pixels[y * 30 + x] == right.pixels[y * 30 + x];
            // Pixel x of the right frame is compared with pixel 29-x of the left: x 0 meets left's
            // x 29.
            mirrored += left.pixels[y * 30 + (29 - x)] == right.pixels[y * 30 + x];
        }
    }
    EXPECT_GT(mirrored, same);
}

TEST_F(GamePictures, ThePointersTipIsWhereTheClickIsTested)
{
    const kit::Picture up = Load("pirom0.png");
    const kit::Picture down = Load("pirom1.png");
    for (const kit::Picture* p : {&up, &down}) {
        ASSERT_GT(p->width, 15);
        ASSERT_GT(p->height, 8);
        // The point (15, 8) must be fully opaque in both pictures.
        EXPECT_EQ(Alpha(*p, 15, 8), 255u);
        EXPECT_TRUE(CornersClear(*p));
    }
    EXPECT_NE(up.pixels, down.pixels);
}

TEST_F(GamePictures, TilesFillTheirCellsWithTheRightTransparency)
{
    const kit::Picture empty = Load("block0.png");
    const kit::Picture wall = Load("block1.png");
    const kit::Picture start = Load("start.png");
    const kit::Picture goal = Load("goal.png");
    for (const kit::Picture* p : {&empty, &wall, &start, &goal}) {
        EXPECT_EQ(p->width, 30);
        EXPECT_EQ(p->height, 30);
    }
    // The mean is exactly 255.0 only if every pixel has alpha 255.
    EXPECT_EQ(MeanAlpha(wall), 255.0) << "walls are opaque";
    // A mean alpha under 64 means less than a quarter of full opacity on average.
    EXPECT_LT(MeanAlpha(empty), 64.0) << "the backdrop shows through empty cells";
    EXPECT_GT(MeanAlpha(start), 64.0);
    EXPECT_GT(MeanAlpha(goal), 64.0);
    EXPECT_NE(start.pixels, goal.pixels);
    EXPECT_NE(start.pixels, wall.pixels);
    EXPECT_NE(goal.pixels, wall.pixels);
}

TEST_F(GamePictures, BackdropAndClearPicture)
{
    const kit::Picture bg = Load("bg.png");
    EXPECT_EQ(bg.width, 300);
    EXPECT_EQ(bg.height, 300);
    EXPECT_EQ(MeanAlpha(bg), 255.0);
    const kit::Picture clear = Load("clear.png");
    EXPECT_GT(clear.width, 0);
    EXPECT_LE(clear.width, 640);
    EXPECT_LE(clear.height, 480);
    EXPECT_GT(MeanAlpha(clear), 128.0);
}

}  // namespace
