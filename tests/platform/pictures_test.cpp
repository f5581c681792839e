// Loading PNG files into pictures, and drawing them on the back buffer.
#include "back_buffer.h"
#include "kit.h"
#include "pictures.h"
#include "png_writer.h"
#include "test_system.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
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
    const testpng::Image image = testpng::FromArgb(2, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu});
    const Bytes good = testpng::Encode(image);
    auto cut = [&](std::size_t n) { return Bytes(good.begin(), good.begin() + static_cast<long>(n)); };
    Bytes badCrc = good;
    badCrc[29] ^= 0xFF;   // the header chunk's CRC
    testpng::Image huge = testpng::FromArgb(1, 1, {0xFFFFFFFFu});
    huge.width = 100000;
    huge.height = 100000;
    // The pixel data with its closing Adler-32 wrong, in the same IDAT chunk
    // as the rest or in one of its own (read only once every row is done).
    Bytes stream = testpng::Packed(image);
    stream.back() ^= 0x01;
    auto withData = [&](const std::vector<Bytes>& idats, bool endCrcWrong) {
        Bytes out = testpng::Head(image);
        for (const Bytes& idat : idats) testpng::Chunk(out, "IDAT", idat);
        testpng::Chunk(out, "IEND", {});
        if (endCrcWrong) out.back() ^= 0x01;
        return out;
    };
    const Bytes rows(stream.begin(), stream.end() - 4);
    const Bytes adler(stream.end() - 4, stream.end());

    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"empty.png", {}},
        {"text.png", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'}},
        {"cut-in-signature.png", cut(5)},
        {"cut-in-header.png", cut(20)},
        {"cut-in-data.png", cut(good.size() - 20)},
        {"bad-crc.png", badCrc},
        {"huge.png", testpng::Encode(huge)},
        {"bad-adler.png", withData({stream}, false)},
        {"bad-adler-alone.png", withData({rows, adler}, false)},
        {"bad-end-crc.png", withData({testpng::Packed(image)}, true)},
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

// Every colour type at every bit depth it allows, with a tRNS chunk wherever
// one is allowed and without, plain and interlaced, at odd sizes. The test
// writes each picture's samples itself and works out from them alone what the
// kit must give: samples below 8 bits scaled up (a level v of n bits is
// v * 255 / (2^n - 1)), 16-bit samples cut to their high byte, a tRNS grey
// level or colour transparent where the full-depth samples match it, palette
// entries with their tRNS alpha; and a picture with neither an alpha channel
// nor tRNS clear where it is pure black, opaque elsewhere.
namespace formats {

struct Format {
    std::string name;
    testpng::ColourType type;
    unsigned char depth;
    bool trns;
};

struct Made {
    testpng::Image image;
    std::vector<std::uint32_t> argb;   // what the kit must give, row by row
};

unsigned char To8Bits(std::uint32_t v, unsigned depth)
{
    if (depth == 16) return static_cast<unsigned char>(v >> 8);
    return static_cast<unsigned char>(v * 255 / ((1u << depth) - 1));
}

void PutSample(testpng::Bytes& row, std::size_t index, std::uint32_t v, unsigned depth)
{
    if (depth == 16) {
        row.push_back(static_cast<unsigned char>(v >> 8));
        row.push_back(static_cast<unsigned char>(v));
    } else if (depth == 8) {
        row.push_back(static_cast<unsigned char>(v));
    } else {
        const std::size_t bit = index * depth;
        if (bit % 8 == 0) row.push_back(0);
        row.back() |= static_cast<unsigned char>(v << (8 - depth - bit % 8));
    }
}

// Samples that differ from pixel to pixel and from channel to channel, and
// over 256 pixels or more take every level the depth has. In a picture
// without a palette, of every seven pixels one is pure black, one has the
// tRNS chunk's colour and, at 16 bits, one differs from that colour only in
// its low bytes, so must stay opaque.
Made Make(const Format& f, std::uint32_t width, std::uint32_t height, bool interlaced)
{
    const int channels = testpng::Channels(f.type);
    const std::uint32_t levels = 1u << f.depth;
    const bool hasAlphaChannel = f.type == testpng::GreyAlpha || f.type == testpng::Rgba;
    const int colours = hasAlphaChannel ? channels - 1 : channels;
    const std::uint32_t key = levels * 2 / 3;   // the tRNS level of every colour channel

    Made m;
    testpng::Image& img = m.image;
    img.width = width;
    img.height = height;
    img.bitDepth = f.depth;
    img.colourType = f.type;
    img.interlaced = interlaced;

    std::vector<std::uint32_t> paletteArgb;
    if (f.type == testpng::Palette) {
        const std::uint32_t entries = levels;
        const std::uint32_t alphas = f.trns ? (entries > 2 ? entries - 1 : 1) : 0;   // the last has none
        for (std::uint32_t k = 0; k < entries; ++k) {
            const std::uint32_t r = k == 0 ? 0 : (k * 53 + 7) & 255;
            const std::uint32_t g = k == 0 ? 0 : (k * 101 + 13) & 255;
            const std::uint32_t b = k == 0 ? 0 : (255 - k * 29) & 255;
            const std::uint32_t a = k < alphas ? (k * 67) & 255 : 255;
            img.palette.insert(img.palette.end(), {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                                   static_cast<unsigned char>(b)});
            if (k < alphas) img.trns.push_back(static_cast<unsigned char>(a));
            paletteArgb.push_back(a << 24 | r << 16 | g << 8 | b);
        }
    } else if (f.trns) {
        for (int c = 0; c < colours; ++c) {
            img.trns.push_back(static_cast<unsigned char>(key >> 8));
            img.trns.push_back(static_cast<unsigned char>(key));
        }
    }
    const bool blends = hasAlphaChannel || !img.trns.empty();

    std::uint32_t n = 0;   // counts the pixels whose samples are made up
    for (std::uint32_t y = 0; y < height; ++y) {
        testpng::Bytes row;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t i = y * width + x;
            std::vector<std::uint32_t> s(static_cast<std::size_t>(channels));
            const bool black = f.type != testpng::Palette && i % 7 == 3;
            const bool keyed = f.type != testpng::Palette && i % 7 == 5;
            const bool nearKey = f.type != testpng::Palette && f.depth == 16 && i % 7 == 6;
            for (int c = 0; c < channels; ++c) {
                const std::uint32_t made = f.depth == 16 ? (n * 40503u + c * 21011u + 1234u) & 0xFFFFu
                                                         : (n * 73u + c * 151u + 29u) % levels;
                s[c] = c >= colours ? made : black ? 0 : keyed ? key : nearKey ? key ^ 1u : made;
            }
            if (!black && !keyed && !nearKey) ++n;
            for (int c = 0; c < channels; ++c) PutSample(row, static_cast<std::size_t>(x) * channels + c, s[c], f.depth);

            std::uint32_t argb = 0;
            if (f.type == testpng::Palette) {
                argb = paletteArgb[s[0]];
            } else {
                const std::uint32_t r = To8Bits(s[0], f.depth);
                const std::uint32_t g = colours == 3 ? To8Bits(s[1], f.depth) : r;
                const std::uint32_t b = colours == 3 ? To8Bits(s[2], f.depth) : r;
                bool matchesKey = f.trns;
                for (int c = 0; c < colours; ++c) matchesKey = matchesKey && s[c] == key;
                const std::uint32_t a = hasAlphaChannel ? To8Bits(s[colours], f.depth) : matchesKey ? 0 : 255;
                argb = a << 24 | r << 16 | g << 8 | b;
            }
            if (!blends) argb = (argb & 0x00FFFFFFu) == 0 ? 0 : (argb | 0xFF000000u);
            m.argb.push_back(argb);
        }
        img.rows.insert(img.rows.end(), row.begin(), row.end());
    }
    return m;
}

// Every colour type at every depth it allows, with tRNS and without where
// it allows one.
std::vector<Format> AllFormats()
{
    struct Kind {
        const char* name;
        testpng::ColourType type;
        std::vector<unsigned char> depths;
        bool trnsAllowed;
    };
    const Kind kinds[] = {
        {"grey", testpng::Grey, {1, 2, 4, 8, 16}, true}, {"grey+alpha", testpng::GreyAlpha, {8, 16}, false},
        {"rgb", testpng::Rgb, {8, 16}, true},            {"palette", testpng::Palette, {1, 2, 4, 8}, true},
        {"rgba", testpng::Rgba, {8, 16}, false},
    };
    std::vector<Format> out;
    for (const Kind& k : kinds) {
        for (unsigned char depth : k.depths) {
            const std::string name = std::string(k.name) + " " + std::to_string(depth);
            out.push_back({name, k.type, depth, false});
            if (k.trnsAllowed) out.push_back({name + " tRNS", k.type, depth, true});
        }
    }
    return out;
}

// 31 x 17 has over 256 made-up pixels; 13 x 7 has rows that end inside a
// byte at every depth below 8, and leaves the last interlace passes short.
const std::pair<std::uint32_t, std::uint32_t> kSizes[] = {{1, 1}, {1, 9}, {11, 1}, {13, 7}, {31, 17}};

// The first pixel that differs, as text, or nothing; the colour of a fully
// transparent pixel does not matter.
std::string FirstDifference(const kit::Picture& got, const Made& want)
{
    if (got.width != static_cast<int>(want.image.width) || got.height != static_cast<int>(want.image.height))
        return "size " + std::to_string(got.width) + "x" + std::to_string(got.height);
    for (std::size_t i = 0; i < want.argb.size(); ++i) {
        const std::uint32_t g = (got.pixels[i] >> 24) == 0 ? 0 : got.pixels[i];
        const std::uint32_t w = (want.argb[i] >> 24) == 0 ? 0 : want.argb[i];
        if (g != w) {
            char text[80];
            std::snprintf(text, sizeof text, "pixel %zu,%zu is %08X, not %08X", i % want.image.width,
                          i / want.image.width, g, w);
            return text;
        }
    }
    return "";
}

// Loads the file through the kit and gives its first difference from what
// it must give, or "not loaded"; the picture is let go again.
std::string DifferenceOnLoading(const std::string& path, const Made& want)
{
    const kit::Picture* picture = kit::FindPicture(LoadImageHandle(path.c_str(), 1));
    const std::string difference = picture == nullptr ? "not loaded" : FirstDifference(*picture, want);
    kit::ReleasePictures();
    return difference;
}

}  // namespace formats

TEST_F(Pictures, EveryFormatGivesTheSamplesItStores)
{
    const std::vector<formats::Format> all = formats::AllFormats();
    ASSERT_EQ(all.size(), 26u);
    int checked = 0;
    for (const formats::Format& f : all) {
        for (const auto& [w, h] : formats::kSizes) {
            for (bool interlaced : {false, true}) {
                const formats::Made m = formats::Make(f, w, h, interlaced);
                const std::string name = f.name + " " + std::to_string(w) + "x" + std::to_string(h) +
                                         (interlaced ? " interlaced" : "");
                EXPECT_EQ(formats::DifferenceOnLoading(Write("f.png", testpng::Encode(m.image)), m), "") << name;
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, static_cast<int>(all.size() * std::size(formats::kSizes) * 2));
}

// Gamma, colour profiles and other ancillary chunks leave the samples as
// they are stored; an ancillary chunk with a wrong CRC is passed over.
TEST_F(Pictures, AncillaryChunksChangeNoSample)
{
    auto be32 = [](std::uint32_t v) {
        testpng::Bytes b;
        testpng::Put32(b, v);
        return b;
    };
    testpng::Bytes chrm;
    for (std::uint32_t v : {31270u, 32900u, 64000u, 33000u, 30000u, 60000u, 15000u, 6000u}) {
        const testpng::Bytes b = be32(v);
        chrm.insert(chrm.end(), b.begin(), b.end());
    }
    testpng::Bytes iccp = {'p', 'r', 'o', 'f', 'i', 'l', 'e', 0, 0};
    const testpng::Bytes junk = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'r', 'o', 'f', 'i', 'l', 'e'};
    uLongf size = compressBound(static_cast<uLong>(junk.size()));
    testpng::Bytes packed(size);
    compress2(packed.data(), &size, junk.data(), static_cast<uLong>(junk.size()), 9);
    iccp.insert(iccp.end(), packed.begin(), packed.begin() + static_cast<long>(size));
    const testpng::Bytes text = {'T', 'i', 't', 'l', 'e', 0, 'x'};

    const std::vector<std::pair<const char*, std::vector<std::pair<std::string, testpng::Bytes>>>> extras = {
        {"gAMA 0.2", {{"gAMA", be32(20000)}}},
        {"gAMA 1/2.2 with sRGB and cHRM", {{"gAMA", be32(45455)}, {"sRGB", {0}}, {"cHRM", chrm}}},
        {"iCCP", {{"iCCP", iccp}}},
        {"tEXt", {{"tEXt", text}}},
    };
    for (const formats::Format& f : {formats::Format{"rgb 8", testpng::Rgb, 8, false},
                                     formats::Format{"grey 16 tRNS", testpng::Grey, 16, true},
                                     formats::Format{"palette 4 tRNS", testpng::Palette, 4, true}}) {
        for (const auto& [what, chunks] : extras) {
            formats::Made m = formats::Make(f, 13, 7, false);
            m.image.ancillary = chunks;
            EXPECT_EQ(formats::DifferenceOnLoading(Write("a.png", testpng::Encode(m.image)), m), "")
                << f.name << ", " << what;
        }
        // A tEXt chunk whose CRC is wrong, between the header and the pixels.
        formats::Made m = formats::Make(f, 13, 7, false);
        m.image.ancillary = {{"tEXt", text}};
        testpng::Bytes bytes = testpng::Encode(m.image);
        bytes[33 + 8 + text.size()] ^= 0x01;   // the tEXt chunk's CRC, right after the header chunk
        EXPECT_EQ(formats::DifferenceOnLoading(Write("c.png", bytes), m), "") << f.name << ", damaged tEXt";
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
