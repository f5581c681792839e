// Writes small PNG files for tests: any colour type and bit depth, with an
// optional palette and transparency chunk, from raw scanlines.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace testpng {

using Bytes = std::vector<unsigned char>;

enum ColourType : unsigned char { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, Rgba = 6 };

struct Image {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    unsigned char bitDepth = 8;
    ColourType colourType = Rgba;
    Bytes rows;      // height scanlines of packed samples, without filter bytes
    Bytes palette;   // PLTE: r, g, b per entry
    Bytes trns;      // tRNS as written
};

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

inline Bytes Encode(const Image& img)
{
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    Put32(ihdr, img.width);
    Put32(ihdr, img.height);
    ihdr.insert(ihdr.end(), {img.bitDepth, img.colourType, 0, 0, 0});
    Chunk(out, "IHDR", ihdr);
    if (!img.palette.empty()) Chunk(out, "PLTE", img.palette);
    if (!img.trns.empty()) Chunk(out, "tRNS", img.trns);

    const std::size_t stride = img.height == 0 ? 0 : img.rows.size() / img.height;
    Bytes raw;
    for (std::uint32_t y = 0; y < img.height; ++y) {
        raw.push_back(0);   // no filter
        raw.insert(raw.end(), img.rows.begin() + y * stride, img.rows.begin() + (y + 1) * stride);
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(size);
    compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
    packed.resize(size);
    Chunk(out, "IDAT", packed);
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
