// Writes small PNG files for tests: any colour type and bit depth, with an
// optional palette and transparency chunk, plain or Adam7-interlaced, from
// raw scanlines.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace testpng {

using Bytes = std::vector<unsigned char>;

enum ColourType : unsigned char { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, Rgba = 6 };

struct Image {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    unsigned char bitDepth = 8;
    ColourType colourType = Rgba;
    bool interlaced = false;
    Bytes rows;      // height scanlines of packed samples, without filter bytes
    Bytes palette;   // PLTE: r, g, b per entry
    Bytes trns;      // tRNS as written
    std::vector<std::pair<std::string, Bytes>> ancillary;   // further chunks, type and data, after IHDR
};

inline int Channels(ColourType type)
{
    switch (type) {
    case Rgb: return 3;
    case GreyAlpha: return 2;
    case Rgba: return 4;
    default: return 1;
    }
}

inline void Put32(Bytes& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

inline void Chunk(Bytes& out, const char* type, const Bytes& data)
{
    Put32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    Put32(out, static_cast<std::uint32_t>(crc));
}

// The signature and every chunk before the pixel data.
inline Bytes Head(const Image& img)
{
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    Put32(ihdr, img.width);
    Put32(ihdr, img.height);
    ihdr.insert(ihdr.end(), {img.bitDepth, img.colourType, 0, 0, static_cast<unsigned char>(img.interlaced)});
    Chunk(out, "IHDR", ihdr);
    for (const auto& [type, data] : img.ancillary) Chunk(out, type.c_str(), data);
    if (!img.palette.empty()) Chunk(out, "PLTE", img.palette);
    if (!img.trns.empty()) Chunk(out, "tRNS", img.trns);
    return out;
}

// The scanlines as the file stores them, each after its filter byte (0, no
// filter): the rows as given, or for an interlaced picture seven smaller
// pictures, pass after pass, each of every dx-th pixel of every dy-th row
// from (x0, y0); a pass with no pixels has no scanlines at all.
inline Bytes Scanlines(const Image& img)
{
    const std::size_t stride = img.height == 0 ? 0 : img.rows.size() / img.height;
    Bytes out;
    if (!img.interlaced) {
        for (std::uint32_t y = 0; y < img.height; ++y) {
            out.push_back(0);
            out.insert(out.end(), img.rows.begin() + y * stride, img.rows.begin() + (y + 1) * stride);
        }
        return out;
    }
    struct Pass {
        std::uint32_t x0, y0, dx, dy;
    };
    const Pass adam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    const std::size_t bits = static_cast<std::size_t>(Channels(img.colourType)) * img.bitDepth;
    for (const Pass& pass : adam7) {
        if (pass.x0 >= img.width) continue;
        const std::size_t count = (img.width - pass.x0 + pass.dx - 1) / pass.dx;
        for (std::uint32_t y = pass.y0; y < img.height; y += pass.dy) {
            const unsigned char* row = img.rows.data() + y * stride;
            Bytes line((count * bits + 7) / 8, 0);
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t from = (pass.x0 + i * pass.dx) * bits;
                // Bit by bit, most significant first, as PNG packs samples.
                for (std::size_t b = 0; b < bits; ++b) {
                    const int bit = (row[(from + b) / 8] >> (7 - (from + b) % 8)) & 1;
                    line[(i * bits + b) / 8] |= static_cast<unsigned char>(bit << (7 - (i * bits + b) % 8));
                }
            }
            out.push_back(0);
            out.insert(out.end(), line.begin(), line.end());
        }
    }
    return out;
}

// The pixel data as one zlib stream, which the file may cut into IDAT
// chunks anywhere.
inline Bytes Packed(const Image& img)
{
    const Bytes raw = Scanlines(img);
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(size);
    compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
    packed.resize(size);
    return packed;
}

inline Bytes Encode(const Image& img)
{
    Bytes out = Head(img);
    Chunk(out, "IDAT", Packed(img));
    Chunk(out, "IEND", {});
    return out;
}

inline void Save(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// A picture of 8-bit RGBA pixels given as 0xAARRGGBB.
inline Image FromArgb(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& argb)
{
    Image img;
    img.width = width;
    img.height = height;
    for (std::uint32_t p : argb)
        img.rows.insert(img.rows.end(), {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                         static_cast<unsigned char>(p), static_cast<unsigned char>(p >> 24)});
    return img;
}

}  // namespace testpng
