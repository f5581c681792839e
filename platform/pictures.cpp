#include "pictures.h"

#include "kit.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace kit {
namespace {

std::vector<Picture> pictures;   // handle h is pictures[h - 1]

struct RwCloser {
    void operator()(SDL_RWops* rw) const { SDL_RWclose(rw); }
};
struct SurfaceFreer {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Rw = std::unique_ptr<SDL_RWops, RwCloser>;
using Surface = std::unique_ptr<SDL_Surface, SurfaceFreer>;

std::uint32_t BigEndian32(const unsigned char* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Reads the PNG signature and header chunk and checks the declared size, so
// that a file claiming a huge picture is refused before any decoding.
bool HasAcceptablePngHeader(SDL_RWops* rw)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char head[8 + 8 + 13];
    if (SDL_RWread(rw, head, sizeof head, 1) != 1) return false;
    if (std::memcmp(head, signature, sizeof signature) != 0) return false;
    if (BigEndian32(head + 8) != 13 || std::memcmp(head + 12, "IHDR", 4) != 0) return false;
    const std::uint32_t width = BigEndian32(head + 16);
    const std::uint32_t height = BigEndian32(head + 20);
    if (width == 0 || height == 0) return false;
    if (width > kMaxPictureSide || height > kMaxPictureSide) return false;
    return static_cast<long long>(width) * height <= kMaxPicturePixels;
}

// Walks the file's chunks from the signature to the end chunk and checks
// that each lies wholly inside the file. SDL_image does not notice a read
// that comes up short, so libpng would go on past the end of a cut file,
// reading the same stale bytes as chunk after chunk, for ever where the
// last whole chunk was an ancillary one.
bool ChunksLieInsideFile(SDL_RWops* rw)
{
    const Sint64 size = SDL_RWsize(rw);
    Sint64 at = 8;
    while (at + 12 <= size) {
        unsigned char head[8];
        if (SDL_RWseek(rw, at, RW_SEEK_SET) != at || SDL_RWread(rw, head, sizeof head, 1) != 1) return false;
        at += 12 + static_cast<Sint64>(BigEndian32(head));
        if (at > size) return false;
        if (std::memcmp(head + 4, "IEND", 4) == 0) return true;
    }
    return false;
}

// Writes the surface's pixels into out as 0xAARRGGBB, row after row. Direct
// colour converts straight into out, with no picture-sized buffer between:
// a fresh large buffer costs more in first-touch page faults than the
// conversion itself. A palette or a colour key goes through SDL's surface
// conversion, which turns their transparency into alpha.
bool ConvertToArgb(SDL_Surface* surface, std::uint32_t* out)
{
    const int outPitch = surface->w * 4;
    if (!SDL_ISPIXELFORMAT_INDEXED(surface->format->format) && !SDL_HasColorKey(surface)) {
        return SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                                 SDL_PIXELFORMAT_ARGB8888, out, outPitch) == 0;
    }
    Surface argb(SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0));
    if (!argb) return false;
    for (int y = 0; y < argb->h; ++y) {
        std::memcpy(reinterpret_cast<unsigned char*>(out) + static_cast<std::size_t>(y) * outPitch,
                    static_cast<const unsigned char*>(argb->pixels) + static_cast<std::size_t>(y) * argb->pitch,
                    static_cast<std::size_t>(outPitch));
    }
    return true;
}

}  // namespace

std::optional<Picture> DecodePicture(const std::string& path)
{
    // Only a regular file can hold a picture; opening anything else to read,
    // a named pipe with no writer say, could wait for ever.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    Rw rw(SDL_RWFromFile(path.c_str(), "rb"));
    if (!rw || !HasAcceptablePngHeader(rw.get()) || !ChunksLieInsideFile(rw.get())) return std::nullopt;
    if (SDL_RWseek(rw.get(), 0, RW_SEEK_SET) != 0) return std::nullopt;
    Surface decoded(IMG_LoadPNG_RW(rw.get()));
    if (!decoded) return std::nullopt;

    const bool hasAlpha = decoded->format->Amask != 0 || SDL_HasColorKey(decoded.get()) ||
                          (decoded->format->palette && [&] {
                              const SDL_Palette* pal = decoded->format->palette;
                              for (int i = 0; i < pal->ncolors; ++i)
                                  if (pal->colors[i].a != 255) return true;
                              return false;
                          }());
    // Converting to ARGB turns a colour key or a palette's transparency into
    // alpha; a picture without any gets alpha 255 everywhere.
    Picture picture;
    picture.width = decoded->w;
    picture.height = decoded->h;
    picture.pixels.resize(static_cast<std::size_t>(decoded->w) * decoded->h);
    if (!ConvertToArgb(decoded.get(), picture.pixels.data())) return std::nullopt;
    if (!hasAlpha) {
        for (std::uint32_t& p : picture.pixels) p = (p & 0x00FFFFFFu) == 0 ? 0u : (p | kOpaqueBlack);
    }
    BuildSpans(picture);
    return picture;
}

const Picture* FindPicture(int handle)
{
    if (handle <= 0 || static_cast<std::size_t>(handle) > pictures.size()) return nullptr;
    return &pictures[static_cast<std::size_t>(handle) - 1];
}

void ReleasePictures()
{
    pictures.clear();
    pictures.shrink_to_fit();
}

}  // namespace kit

int LoadImageHandle(const char* path, int)
{
    if (path == nullptr) return -1;
    std::optional<kit::Picture> picture = kit::DecodePicture(path);
    if (!picture) return -1;
    kit::pictures.push_back(std::move(*picture));
    return static_cast<int>(kit::pictures.size());
}

int DrawImageAt(int x, int y, int handle, int)
{
    const kit::Picture* picture = kit::FindPicture(handle);
    if (picture == nullptr) return -1;
    kit::DrawPicture(*picture, x, y);
    return 0;
}
