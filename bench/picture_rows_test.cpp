// The kit decodes a picture's rows straight into its pixels, with no
// picture-sized buffer between. A stored RGB row is 3 bytes a pixel, so
// widths that are not a multiple of four give rows that are not a whole
// number of 4-byte words: every pixel of every row must still land in place.
#include "kit.h"
#include "pictures.h"
#include "png_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Case {
    const char* name;
    testpng::ColourType type;
    std::uint32_t width;
    std::uint32_t height;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// A colour that tells every position apart, and an alpha that does too.
unsigned char Red(std::uint32_t x) { return static_cast<unsigned char>(10 + x); }
unsigned char Green(std::uint32_t y) { return static_cast<unsigned char>(20 + y); }
unsigned char Blue(std::uint32_t x, std::uint32_t y) { return static_cast<unsigned char>(30 + 7 * x + y); }
unsigned char Alpha(std::uint32_t x, std::uint32_t y) { return static_cast<unsigned char>(100 + 10 * x + y); }

class PictureRows : public testing::TestWithParam<Case> {
protected:
    void TearDown() override
    {
        kit::ReleasePictures();
        std::filesystem::remove(path_);
    }
    std::string path_ = (std::filesystem::temp_directory_path() / ("rows-" + std::to_string(getpid()) + ".png")).string();
};

TEST_P(PictureRows, EveryPixelLandsInItsPlace)
{
    const Case& c = GetParam();
    const bool alpha = c.type == testpng::Rgba;
    testpng::Image image;
    image.width = c.width;
    image.height = c.height;
    image.colourType = c.type;
    std::vector<std::uint32_t> expected;
    for (std::uint32_t y = 0; y < c.height; ++y) {
        for (std::uint32_t x = 0; x < c.width; ++x) {
            image.rows.insert(image.rows.end(), {Red(x), Green(y), Blue(x, y)});
            if (alpha) image.rows.push_back(Alpha(x, y));
            const std::uint32_t a = alpha ? Alpha(x, y) : 255u;
            expected.push_back(a << 24 | std::uint32_t{Red(x)} << 16 | std::uint32_t{Green(y)} << 8 | Blue(x, y));
        }
    }
    testpng::Save(path_, testpng::Encode(image));

    const kit::Picture* picture = kit::FindPicture(LoadImageHandle(path_.c_str(), 1));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, static_cast<int>(c.width));
    EXPECT_EQ(picture->height, static_cast<int>(c.height));
    EXPECT_EQ(picture->pixels, expected);
}

// RGB rows of 3, 5 and 7 pixels are 9, 15 and 21 bytes.
INSTANTIATE_TEST_SUITE_P(Widths, PictureRows,
                         testing::Values(Case{"rgb3x4", testpng::Rgb, 3, 4}, Case{"rgb5x3", testpng::Rgb, 5, 3},
                                         Case{"rgb7x2", testpng::Rgb, 7, 2}, Case{"rgb4x3", testpng::Rgb, 4, 3},
                                         Case{"rgba3x3", testpng::Rgba, 3, 3}, Case{"rgba1x5", testpng::Rgba, 1, 5}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
