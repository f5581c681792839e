// Loading PNG files into pictures, and drawing them on the back buffer.
#include "back_buffer.h"
#include "kit.h"
#include "pictures.h"
#include "png_writer.h"
#include "test_system.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;
using testpng::Bytes;

namespace {

class Pictures : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = testsupport::MakePrivateFolder("pictures-");
        ASSERT_FALSE(dir_.empty());
        kit::FillBackBuffer(kGround);
    }
    void TearDown() override
    {
        kit::ReleasePictures();
        fs::remove_all(dir_);
    }
    std::string Write(const std::string& name, const Bytes& bytes)
    {
        const std::string path = (dir_ / name).string();
        testpng::Save(path, bytes);
        return path;
    }
    static std::uint32_t At(int x, int y) { return kit::BackBuffer()[y * kit::kScreenWidth + x]; }
    static int CountNot(std::uint32_t pixel)
    {
        int n = 0;
        for (int i = 0; i < kit::kScreenWidth * kit::kScreenHeight; ++i) n += kit::BackBuffer()[i] != pixel;
        return n;
    }

    static constexpr std::uint32_t kGround = 0xFF0000FFu;   // blue
    fs::path dir_;
};

Bytes Rgba(std::uint32_t w, std::uint32_t h, const std::vector<std::uint32_t>& argb)
{
    return testpng::Encode(testpng::FromArgb(w, h, argb));
}

TEST_F(Pictures, BrokenFilesGiveMinusOne)
{
    const Bytes good = Rgba(2, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu});
    auto cut = [&](std::size_t n) { return Bytes(good.begin(), good.begin() + static_cast<long>(n)); };
    Bytes badCrc = good;
    badCrc[29] ^= 0xFF;   // the header chunk's CRC
    testpng::Image huge = testpng::FromArgb(1, 1, {0xFFFFFFFFu});
    huge.width = 100000;
    huge.height = 100000;

    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"empty.png", {}},
        {"text.png", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'}},
        {"cut-in-signature.png", cut(5)},
        {"cut-in-header.png", cut(20)},
        {"cut-in-data.png", cut(good.size() - 20)},
        {"bad-crc.png", badCrc},
        {"huge.png", testpng::Encode(huge)},
    };
    for (const auto& [name, bytes] : cases) EXPECT_EQ(LoadImageHandle(Write(name, bytes).c_str(), 1), -1) << name;
    EXPECT_EQ(LoadImageHandle((dir_ / "missing.png").string().c_str(), 1), -1);
    EXPECT_EQ(LoadImageHandle(dir_.string().c_str(), 1), -1);   // a folder
    EXPECT_EQ(LoadImageHandle(nullptr, 1), -1);
    // The good file itself loads, with handle 1.
    EXPECT_EQ(LoadImageHandle(Write("good.png", good).c_str(), 1), 1);
}

// Formats a PNG can store, each decoded to 8-bit ARGB with its transparency.
TEST_F(Pictures, EveryFormatDecodesToArgbWithItsTransparency)
{
    struct Case {
        const char* name;
        testpng::Image image;
        std::vector<std::uint32_t> argb;   // the decoded pixels, row by row
    };
    auto image = [](std::uint32_t w, testpng::ColourType t, unsigned char depth, Bytes rows, Bytes plte = {},
                    Bytes trns = {}) {
        testpng::Image img;
        img.width = w;
        img.height = 1;
        img.colourType = t;
        img.bitDepth = depth;
        img.rows = std::move(rows);
        img.palette = std::move(plte);
        img.trns = std::move(trns);
        return img;
    };
    const std::vector<Case> cases = {
        {"rgba, translucent kept", image(2, testpng::Rgba, 8, {255, 0, 0, 128, 0, 0, 0, 0}), {0x80FF0000u, 0u}},
        {"rgba black stays opaque", image(1, testpng::Rgba, 8, {0, 0, 0, 255}), {0xFF000000u}},
        {"rgb: pure black is transparent", image(3, testpng::Rgb, 8, {0, 0, 0, 1, 0, 0, 9, 8, 7}),
         {0u, 0xFF010000u, 0xFF090807u}},
        {"16-bit rgba to 8 bits", image(1, testpng::Rgba, 16, {0xFF, 0xFF, 0x80, 0x00, 0, 0, 0xFF, 0xFF}),
         {0xFFFF8000u}},
        {"grey: black is transparent", image(2, testpng::Grey, 8, {0, 200}), {0u, 0xFFC8C8C8u}},
        {"grey with alpha", image(1, testpng::GreyAlpha, 8, {100, 50}), {0x32646464u}},
        {"palette without transparency", image(2, testpng::Palette, 8, {0, 1}, {0, 0, 0, 255, 0, 0}),
         {0u, 0xFFFF0000u}},
        {"palette, one transparent entry", image(2, testpng::Palette, 8, {0, 1}, {9, 9, 9, 255, 0, 0}, {0}),
         {0u, 0xFFFF0000u}},
        {"palette, translucent entry", image(2, testpng::Palette, 8, {0, 1}, {9, 9, 9, 255, 0, 0}, {255, 64}),
         {0xFF090909u, 0x40FF0000u}},
        {"rgb with a colour key", image(2, testpng::Rgb, 8, {1, 2, 3, 4, 5, 6}, {}, {0, 1, 0, 2, 0, 3}),
         {0u, 0xFF040506u}},
    };
    for (const Case& c : cases) {
        const int handle = LoadImageHandle(Write("f.png", testpng::Encode(c.image)).c_str(), 1);
        ASSERT_GT(handle, 0) << c.name;
        const kit::Picture* picture = kit::FindPicture(handle);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->width, static_cast<int>(c.image.width)) << c.name;
        EXPECT_EQ(picture->height, 1) << c.name;
        std::vector<std::uint32_t> got = picture->pixels;
        for (std::uint32_t& p : got)
            if ((p >> 24) == 0) p = 0;   // a transparent pixel's colour does not matter
        EXPECT_EQ(got, c.argb) << c.name;
    }
}

TEST_F(Pictures, DrawingCopiesBlendsAndSkipsByAlpha)
{
    const int handle = LoadImageHandle(
        Write("a.png", Rgba(3, 1, {0xFFFF0000u, 0x80FF0000u, 0x00FFFFFFu})).c_str(), 1);
    ASSERT_EQ(DrawImageAt(10, 20, handle, 1), 0);
    EXPECT_EQ(At(10, 20), 0xFFFF0000u);   // copied
    EXPECT_EQ(At(11, 20), 0xFF80007Fu);   // half red over blue
    EXPECT_EQ(At(12, 20), kGround);       // alpha 0 leaves what was there
    EXPECT_EQ(CountNot(kGround), 2);
}

TEST_F(Pictures, DrawingClipsAtEveryEdgeAndAnyPosition)
{
    std::vector<std::uint32_t> px(16, 0xFF112233u);
    const int handle = LoadImageHandle(Write("s.png", Rgba(4, 4, px)).c_str(), 1);
    struct Case {
        int x, y;
        int visible;   // pixels that land in the buffer
    };
    const Case cases[] = {
        {-2, -2, 4},        {638, 478, 4},       {-3, 100, 4},          {637, 100, 12},   {100, -4, 0},
        {640, 0, 0},        {0, 480, 0},         {INT_MIN, INT_MIN, 0}, {INT_MAX, 0, 0},  {0, INT_MAX, 0},
        {INT_MAX - 1, INT_MAX - 2, 0}, {-1, INT_MIN + 5, 0},
    };
    for (const Case& c : cases) {
        kit::FillBackBuffer(kGround);
        DrawImageAt(c.x, c.y, handle, 1);
        EXPECT_EQ(CountNot(kGround), c.visible) << c.x << "," << c.y;
    }
    kit::FillBackBuffer(kGround);
    DrawImageAt(-2, -2, handle, 1);
    EXPECT_EQ(At(1, 1), 0xFF112233u);
    EXPECT_EQ(At(2, 2), kGround);
}

TEST_F(Pictures, HandlesThatAreNoPictureDrawNothing)
{
    LoadImageHandle(Write("p.png", Rgba(1, 1, {0xFFFFFFFFu})).c_str(), 1);
    for (int handle : {-1, 0, 2, 9999, INT_MIN, INT_MAX}) {
        EXPECT_EQ(DrawImageAt(0, 0, handle, 1), -1) << handle;
        EXPECT_EQ(CountNot(kGround), 0) << handle;
    }
    kit::ReleasePictures();
    EXPECT_EQ(DrawImageAt(0, 0, 1, 1), -1);   // released handles are gone
}

TEST_F(Pictures, ClearingFillsTheBufferWithBlack)
{
    EXPECT_EQ(ClearDrawTarget(), 0);
    EXPECT_EQ(CountNot(kit::kOpaqueBlack), 0);
}

}  // namespace
