#include "back_buffer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kit {
namespace {

constexpr std::size_t kPixels = std::size_t{kScreenWidth} * kScreenHeight;

std::array<std::uint32_t, kPixels> ownPixels{};
// Where the back buffer is: the kit's own memory, or the window's
// framebuffer that MoveBackBuffer put it in.
std::uint32_t* pixels = ownPixels.data();

// A fill is owed, not done at once: each row keeps the column from which it
// still owes the fill's pixel, and pays only when a draw needs what lies
// beneath, or when the pixels are handed out. An opaque span that starts at
// or before that column covers what it owes and moves it on, so a frame
// that starts with a clear and then covers every row with opaque pictures
// from the left, as the game's backdrop does, never writes the clear.
std::array<int, kScreenHeight> owedFrom = [] {
    std::array<int, kScreenHeight> rows{};
    rows.fill(kScreenWidth);   // nothing owed
    return rows;
}();
std::uint32_t owedPixel = 0;
bool anyOwed = false;
bool changedSinceShown = true;

void PayRow(long long row)
{
    int& from = owedFrom[row];
    if (from >= kScreenWidth) return;
    std::uint32_t* line = pixels + row * kScreenWidth;
    std::fill(line + from, line + kScreenWidth, owedPixel);
    from = kScreenWidth;
}

void PayAll()
{
    if (!anyOwed) return;
    for (int row = 0; row < kScreenHeight; ++row) PayRow(row);
    anyOwed = false;
}

// Blends src over dst by src's alpha, two channels at a time; the division
// by 255 is done exactly with the usual add-and-shift rounding.
std::uint32_t Blend(std::uint32_t src, std::uint32_t dst)
{
    const std::uint32_t a = src >> 24;
    const std::uint32_t na = 255 - a;
    std::uint32_t rb = (src & 0xFF00FFu) * a + (dst & 0xFF00FFu) * na + 0x800080u;
    rb = ((rb + ((rb >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
    std::uint32_t g = (src & 0x00FF00u) * a + (dst & 0x00FF00u) * na + 0x008000u;
    g = ((g + ((g >> 8) & 0x00FF00u)) >> 8) & 0x00FF00u;
    return kOpaqueBlack | rb | g;
}

}  // namespace

void BuildSpans(Picture& picture)
{
    picture.spans.clear();
    picture.rowStart.assign(static_cast<std::size_t>(picture.height) + 1, 0);
    for (int y = 0; y < picture.height; ++y) {
        picture.rowStart[y] = static_cast<int>(picture.spans.size());
        const std::uint32_t* row = picture.pixels.data() + static_cast<std::size_t>(y) * picture.width;
        int x = 0;
        while (x < picture.width) {
            const std::uint32_t alpha = row[x] >> 24;
            if (alpha == 0) {
                ++x;
                continue;
            }
            const bool opaque = alpha == 255;
            const int start = x;
            while (x < picture.width) {
                const std::uint32_t a = row[x] >> 24;
                if (a == 0 || (a == 255) != opaque) break;
                ++x;
            }
            picture.spans.push_back({start, x - start, opaque});
        }
    }
    picture.rowStart[picture.height] = static_cast<int>(picture.spans.size());
}

std::uint32_t* BackBuffer()
{
    PayAll();
    changedSinceShown = true;
    return pixels;
}

void FillBackBuffer(std::uint32_t pixel)
{
    changedSinceShown = true;
    owedPixel = pixel;
    owedFrom.fill(0);
    anyOwed = true;
}

void MoveBackBuffer(std::uint32_t* memory)
{
    std::uint32_t* target = memory != nullptr ? memory : ownPixels.data();
    if (target == pixels) return;
    // Only what each row has paid moves; what it still owes, it owes in the
    // new place just the same. So StartKit's move of a back buffer that owes
    // a whole clear copies nothing, and leaves the kit's own memory untouched.
    for (int row = 0; row < kScreenHeight; ++row) {
        const std::size_t start = static_cast<std::size_t>(row) * kScreenWidth;
        std::memcpy(target + start, pixels + start, static_cast<std::size_t>(owedFrom[row]) * 4);
    }
    pixels = target;
}

bool ChangedSinceShown()
{
    return changedSinceShown;
}

void MarkShown()
{
    changedSinceShown = false;
}

void DrawPicture(const Picture& picture, int x, int y)
{
    // Work in 64 bits so that positions near the ends of the int range clip
    // instead of overflowing.
    const long long left = x;
    const long long top = y;
    const long long firstRow = std::max(0LL, -top);
    const long long endRow = std::min<long long>(picture.height, kScreenHeight - top);
    const long long firstCol = std::max(0LL, -left);
    const long long endCol = std::min<long long>(picture.width, kScreenWidth - left);
    if (firstRow >= endRow || firstCol >= endCol) return;
    changedSinceShown = true;

    for (long long sy = firstRow; sy < endRow; ++sy) {
        const long long row = top + sy;
        std::uint32_t* dstLine = pixels + row * kScreenWidth;
        const std::uint32_t* srcRow = picture.pixels.data() + sy * picture.width;
        const int spanEnd = picture.rowStart[sy + 1];
        for (int i = picture.rowStart[sy]; i < spanEnd; ++i) {
            const Picture::Span& span = picture.spans[i];
            const long long from = std::max<long long>(span.x, firstCol);
            const long long to = std::min<long long>(span.x + span.length, endCol);
            if (from >= to) continue;
            int& owed = owedFrom[row];
            if (owed < kScreenWidth) {
                if (span.opaque && left + from <= owed) {
                    owed = static_cast<int>(std::max<long long>(owed, left + to));
                } else {
                    PayRow(row);
                }
            }
            if (span.opaque) {
                std::memcpy(dstLine + left + from, srcRow + from, static_cast<std::size_t>(to - from) * 4);
            } else {
                for (long long sx = from; sx < to; ++sx) {
                    std::uint32_t& dst = dstLine[left + sx];
                    dst = Blend(srcRow[sx], dst);
                }
            }
        }
    }
}

}  // namespace kit
