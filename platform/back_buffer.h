// The 640 x 480 back buffer the game draws into, and the pictures drawn on it.
#pragma once

#include <cstdint>
#include <vector>

namespace kit {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;

// A decoded picture in 0xAARRGGBB pixels. Each row is cut into spans of
// pixels that are fully opaque (copied) or partly transparent (blended);
// fully transparent pixels belong to no span and are never touched.
struct Picture {
    struct Span {
        int x;
        int length;
        bool opaque;
    };
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;   // width * height, row by row
    std::vector<Span> spans;
    std::vector<int> rowStart;           // height + 1 entries into spans
};

// Cuts the picture's rows into spans; call once the pixels are final.
void BuildSpans(Picture& picture);

// The back buffer's pixels, 0xFFRRGGBB, row by row, kScreenWidth per row.
// They are current until the next fill, draw or move: read them through a
// fresh call after any of those.
std::uint32_t* BackBuffer();

// Fills the whole back buffer with the pixel. The fill is owed rather than
// written at once: a row pays it when a draw needs what lies beneath, and
// every row when BackBuffer hands the pixels out.
void FillBackBuffer(std::uint32_t pixel);

// Moves the back buffer, contents and all, into the given memory of
// kScreenWidth * kScreenHeight pixels with rows kScreenWidth apart (the
// window's own framebuffer, so that showing it needs no copy), or back into
// the kit's own memory for null. The memory must stay valid until the back
// buffer moves again.
void MoveBackBuffer(std::uint32_t* memory);

// Whether the back buffer may no longer be what the window last showed:
// it has been filled or drawn on, or its pixels handed out by BackBuffer,
// since the last MarkShown. A move keeps it as it was.
bool ChangedSinceShown();

// Notes that the window shows the back buffer as it is now.
void MarkShown();

// Draws the picture unscaled with its top-left corner at (x, y), clipped to
// the back buffer, blending each pixel by its alpha.
void DrawPicture(const Picture& picture, int x, int y);

}  // namespace kit
