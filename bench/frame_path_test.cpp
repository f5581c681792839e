// The two things that keep a play pass cheap, and what they must not change:
// a fill of the back buffer is owed and paid only where a draw needs what
// lies beneath, yet every read sees exactly what an immediate fill would
// have left; and in a window the back buffer lives in the window's own
// framebuffer, so presenting copies nothing, yet its contents survive every
// move in and out of it.
#include "back_buffer.h"
#include "kit.h"
#include "kit_process.h"
#include "window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = kit::kScreenWidth;
constexpr int kHeight = kit::kScreenHeight;
constexpr std::size_t kPixels = std::size_t{kWidth} * kHeight;

// What drawing must produce, done the slow and obvious way: fills at once,
// every pixel blended on its own by the same rounding as the kit's.
struct Reference {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kPixels, 0u);

    void Fill(std::uint32_t pixel) { pixels.assign(kPixels, pixel); }

    void Draw(const kit::Picture& picture, int x, int y)
    {
        for (int py = 0; py < picture.height; ++py) {
            for (int px = 0; px < picture.width; ++px) {
                const long long sx = static_cast<long long>(x) + px;
                const long long sy = static_cast<long long>(y) + py;
                if (sx < 0 || sy < 0 || sx >= kWidth || sy >= kHeight) continue;
                const std::uint32_t src = picture.pixels[static_cast<std::size_t>(py) * picture.width + px];
                std::uint32_t& dst = pixels[static_cast<std::size_t>(sy) * kWidth + sx];
                dst = Over(src, dst);
            }
        }
    }

    static std::uint32_t Over(std::uint32_t src, std::uint32_t dst)
    {
        const std::uint32_t a = src >> 24;
        if (a == 0) return dst;
        if (a == 255) return src;
        std::uint32_t out = 0xFF000000u;
        for (int shift = 0; shift <= 16; shift += 8) {
            const std::uint32_t s = (src >> shift) & 0xFF;
            const std::uint32_t d = (dst >> shift) & 0xFF;
            std::uint32_t v = s * a + d * (255 - a) + 128;
            v = (v + (v >> 8)) >> 8;
            out |= v << shift;
        }
        return out;
    }
};

kit::Picture MakePicture(int width, int height, std::uint32_t (*pixel)(int x, int y))
{
    kit::Picture picture;
    picture.width = width;
    picture.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.pixels.push_back(pixel(x, y));
    kit::BuildSpans(picture);
    return picture;
}

// Pictures of each kind a frame is made of: a wide opaque backdrop, an
// opaque tile, a tile with holes and translucent dots, and a sprite that
// is opaque only in its middle.
std::vector<kit::Picture> Pictures()
{
    return {
        MakePicture(300, 300, [](int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(x * 7 + y * 300); }),
        MakePicture(30, 30, [](int x, int y) { return 0xFF404040u + static_cast<std::uint32_t>(x + y); }),
        MakePicture(30, 30,
                    [](int x, int y) {
                        if ((x + y) % 7 == 0) return 0x80FF8000u;
                        return (x / 5 + y / 5) % 2 == 0 ? 0u : 0xFF2050A0u;
                    }),
        MakePicture(17, 9,
                    [](int x, int y) {
                        const int edge = std::min({x, y, 16 - x, 8 - y});
                        return edge == 0 ? 0u : edge == 1 ? 0x4000FF00u : 0xFFFFFF00u;
                    }),
    };
}

void ExpectSameAs(const Reference& reference, const char* when)
{
    const std::uint32_t* pixels = kit::BackBuffer();
    std::size_t differing = 0;
    std::size_t first = kPixels;
    for (std::size_t i = 0; i < kPixels; ++i) {
        if (pixels[i] == reference.pixels[i]) continue;
        if (differing++ == 0) first = i;
    }
    EXPECT_EQ(differing, 0u) << when << ": first at (" << first % kWidth << ", " << first / kWidth << ")";
}

TEST(OwedFill, ReadsAsIfFilledAtOnceWhereverTheBufferMoves)
{
    const std::vector<kit::Picture> pictures = Pictures();
    Reference reference;
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> kind(0, 11);
    // Another home for the back buffer, as a window's framebuffer would be.
    std::vector<std::uint32_t> elsewhere(kPixels, 0xFFABCDEFu);
    bool moved = false;
    std::uniform_int_distribution<int> which(0, static_cast<int>(pictures.size()) - 1);
    std::uniform_int_distribution<int> xs(-320, kWidth + 20);
    std::uniform_int_distribution<int> ys(-320, kHeight + 20);

    kit::FillBackBuffer(0xFF000000u);
    reference.Fill(0xFF000000u);
    for (int step = 0; step < 400; ++step) {
        const int what = kind(random);
        if (what == 0) {
            const std::uint32_t pixel = 0xFF000000u | static_cast<std::uint32_t>(random() & 0xFFFFFF);
            kit::FillBackBuffer(pixel);
            reference.Fill(pixel);
        } else if (what == 2) {
            moved = !moved;
            kit::MoveBackBuffer(moved ? elsewhere.data() : nullptr);
        } else if (what == 1) {
            // The game's backdrop: columns of 300 from the scroll offset on,
            // drawn column by column, top to bottom.
            const int scroll = -static_cast<int>(random() % 300);
            for (int c = 0; c < 4; ++c) {
                for (int r = 0; r < 3; ++r) {
                    kit::DrawPicture(pictures[0], scroll + 300 * c, scroll + 300 * r);
                    reference.Draw(pictures[0], scroll + 300 * c, scroll + 300 * r);
                }
            }
        } else {
            const kit::Picture& picture = pictures[static_cast<std::size_t>(which(random))];
            const int x = xs(random);
            const int y = ys(random);
            kit::DrawPicture(picture, x, y);
            reference.Draw(picture, x, y);
        }
        if (step % 25 == 0) ExpectSameAs(reference, "during the run");
        if (HasFailure()) return;
    }
    ExpectSameAs(reference, "at the end");
    kit::MoveBackBuffer(nullptr);
}

TEST(OwedFill, EachRowPaysWhatItStillOwes)
{
    const kit::Picture wide = MakePicture(100, 1, [](int, int) { return 0xFF112233u; });
    const kit::Picture dot = MakePicture(1, 1, [](int, int) { return 0x80FFFFFFu; });
    struct Case {
        const char* name;
        std::vector<std::pair<const kit::Picture*, int>> drawsOnRow0;   // picture and x
    };
    const std::vector<Case> cases = {
        {"nothing drawn", {}},
        {"an opaque span from the left edge", {{&wide, 0}}},
        {"opaque spans end to end", {{&wide, 0}, {&wide, 100}, {&wide, 200}}},
        {"an opaque span that leaves a gap", {{&wide, 0}, {&wide, 150}}},
        {"an opaque span one pixel past what is owed", {{&wide, 1}}},
        {"spans end to end, then one a pixel apart", {{&wide, 0}, {&wide, 100}, {&wide, 201}}},
        {"an opaque span clipped at the left", {{&wide, -50}, {&wide, 50}}},
        {"a translucent dot on what is owed", {{&wide, 0}, {&dot, 300}}},
        {"a translucent dot then an opaque span over it", {{&dot, 10}, {&wide, 0}}},
        {"an opaque span past the right edge", {{&wide, 590}}},
    };
    for (const Case& c : cases) {
        // Whatever a row fails to pay shows as this earlier colour.
        kit::FillBackBuffer(0xFFAA0000u);
        kit::BackBuffer();
        Reference reference;
        kit::FillBackBuffer(0xFF0000FFu);
        reference.Fill(0xFF0000FFu);
        for (const auto& [picture, x] : c.drawsOnRow0) {
            kit::DrawPicture(*picture, x, 0);
            reference.Draw(*picture, x, 0);
        }
        ExpectSameAs(reference, c.name);
    }
}

class FramebufferHome : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(StartKit(), 0) << SDL_GetError(); }
    void TearDown() override { EndKit(); }

    static SDL_Surface* Surface() { return SDL_GetWindowSurface(kit::CurrentWindow()); }
    // The window's framebuffer pixel at (x, y), as 0xRRGGBB.
    static std::uint32_t Shown(int x, int y)
    {
        SDL_Surface* surface = Surface();
        Uint8 r = 0, g = 0, b = 0;
        const auto* row = static_cast<const Uint8*>(surface->pixels) + static_cast<std::size_t>(y) * surface->pitch;
        SDL_GetRGB(reinterpret_cast<const Uint32*>(row)[x], surface->format, &r, &g, &b);
        return static_cast<std::uint32_t>(r << 16 | g << 8 | b);
    }
    static void Mark()
    {
        kit::FillBackBuffer(0xFF336699u);
        kit::BackBuffer()[5 * kWidth + 7] = 0xFFFF0000u;
        kit::BackBuffer()[kPixels - 1] = 0xFF00FF00u;
    }
    static void ExpectMarked(const char* where)
    {
        const std::uint32_t* pixels = kit::BackBuffer();
        EXPECT_EQ(pixels[0], 0xFF336699u) << where;
        EXPECT_EQ(pixels[5 * kWidth + 7], 0xFFFF0000u) << where;
        EXPECT_EQ(pixels[kPixels - 1], 0xFF00FF00u) << where;
    }
};

TEST_F(FramebufferHome, TheBackBufferIsTheWindowsFramebuffer)
{
    ASSERT_NE(Surface(), nullptr);
    EXPECT_EQ(static_cast<void*>(kit::BackBuffer()), Surface()->pixels)
        << "the dummy driver's framebuffer has the back buffer's layout, so presenting should need no copy";
    Mark();
    ASSERT_EQ(PresentFrame(), 0);
    EXPECT_EQ(Shown(7, 5), 0xFF0000u);
    EXPECT_EQ(Shown(639, 479), 0x00FF00u);
    EXPECT_EQ(Shown(320, 240), 0x336699u);
}

TEST_F(FramebufferHome, ContentsSurviveStartAndEnd)
{
    EndKit();
    Mark();
    ASSERT_EQ(StartKit(), 0);
    // StartKit clears the back buffer to black, as the window opens black.
    EXPECT_EQ(kit::BackBuffer()[5 * kWidth + 7], kit::kOpaqueBlack);
    Mark();
    EndKit();
    ExpectMarked("after EndKit");
    // Drawing goes on into the kit's own memory once the window is gone.
    kit::FillBackBuffer(0xFF101010u);
    EXPECT_EQ(kit::BackBuffer()[kPixels - 1], 0xFF101010u);
}

TEST_F(FramebufferHome, AResizedWindowKeepsTheFrame)
{
    Mark();
    const void* oldFramebuffer = Surface()->pixels;
    // SDL frees the old framebuffer once the resized window's surface is
    // asked for: the back buffer must have left it by then.
    SDL_SetWindowSize(kit::CurrentWindow(), 800, 600);
    ASSERT_EQ(ProcessMessage(), 0);
    EXPECT_NE(static_cast<void*>(kit::BackBuffer()), oldFramebuffer);
    ExpectMarked("after the resize");
    ASSERT_EQ(PresentFrame(), 0);
    ASSERT_EQ(Surface()->w, 800);
    EXPECT_NE(static_cast<void*>(kit::BackBuffer()), Surface()->pixels);
    EXPECT_EQ(Shown(7, 5), 0xFF0000u);
    EXPECT_EQ(Shown(639, 479), 0x00FF00u);

    SDL_SetWindowSize(kit::CurrentWindow(), kWidth, kHeight);
    ASSERT_EQ(ProcessMessage(), 0);
    ASSERT_EQ(PresentFrame(), 0);
    EXPECT_EQ(static_cast<void*>(kit::BackBuffer()), Surface()->pixels) << "back in the framebuffer";
    ExpectMarked("back at 640 x 480");
    EXPECT_EQ(Shown(7, 5), 0xFF0000u);
}

}  // namespace

int main(int argc, char** argv)
{
    bench::PrepareKitProcess(argv[0]);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
