// A mutator that knows how a PNG file is laid out. Every chunk carries a
// checksum and the pixels are compressed, so nearly every plain byte
// mutation is refused by libpng at the first damaged chunk and never reaches
// the kit's own code (conversion, spans, drawing). This mutator also makes
// whole, well-formed files: it unpacks the pixel data, changes the pixels,
// the declared size or format, or the palette, packs them again and writes
// every checksum anew. A quarter of its mutations are plain ones, checksums
// left as they fall, for the paths that refuse damaged files.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

using Bytes = std::vector<std::uint8_t>;
using Rng = std::minstd_rand;

const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Pixel data beyond this is not unpacked: packing it again for every
// mutation would cost more than the run can spend.
constexpr std::size_t kMaxRaw = 32 * 1024;
constexpr std::uint32_t kMaxPixels = 16 * 1024;

struct Chunk {
    std::string type;
    Bytes data;
};

std::uint32_t Get32(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void Put32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

std::uint32_t Crc(const std::uint8_t* typeAndData, std::size_t length)
{
    return static_cast<std::uint32_t>(crc32(0L, typeAndData, static_cast<uInt>(length)));
}

// Rewrites the checksum of every whole chunk in place.
void FixChecksums(std::uint8_t* data, std::size_t size)
{
    std::size_t at = 8;
    while (at + 12 <= size) {
        const std::uint32_t length = Get32(data + at);
        if (length > size - at - 12) break;
        Put32(data + at + 8 + length, Crc(data + at + 4, 4 + std::size_t{length}));
        at += 12 + std::size_t{length};
    }
}

bool Parse(const std::uint8_t* data, std::size_t size, std::vector<Chunk>& chunks)
{
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return false;
    std::size_t at = 8;
    while (at + 12 <= size) {
        const std::uint32_t length = Get32(data + at);
        if (length > size - at - 12) break;
        chunks.push_back({std::string(reinterpret_cast<const char*>(data) + at + 4, 4),
                          Bytes(data + at + 8, data + at + 8 + length)});
        at += 12 + std::size_t{length};
    }
    return !chunks.empty() && chunks[0].type == "IHDR" && chunks[0].data.size() == 13;
}

Bytes Serialise(const std::vector<Chunk>& chunks)
{
    Bytes out(kSignature, kSignature + 8);
    for (const Chunk& c : chunks) {
        const std::size_t at = out.size();
        out.resize(at + 12 + c.data.size());
        Put32(out.data() + at, static_cast<std::uint32_t>(c.data.size()));
        std::memcpy(out.data() + at + 4, c.type.data(), 4);
        if (!c.data.empty()) std::memcpy(out.data() + at + 8, c.data.data(), c.data.size());
        Put32(out.data() + at + 8 + c.data.size(), Crc(out.data() + at + 4, 4 + c.data.size()));
    }
    return out;
}

// The streams live as long as the run: setting one up costs more than
// packing a small picture, so each use only resets it.
z_stream& Unpacker()
{
    static z_stream z = [] {
        z_stream s{};
        inflateInit(&s);
        return s;
    }();
    inflateReset(&z);
    return z;
}

z_stream& Packer(int level)
{
    auto make = [](int l, int strategy) {
        z_stream s{};
        deflateInit2(&s, l, Z_DEFLATED, 15, 8, strategy);
        return s;
    };
    static z_stream fast = make(1, Z_RLE);
    static z_stream best = make(9, Z_DEFAULT_STRATEGY);
    z_stream& z = level == 9 ? best : fast;
    deflateReset(&z);
    return z;
}

// Unpacks as much as inflates, up to the limit; damaged data gives a part.
bool Inflate(const Bytes& packed, Bytes& raw)
{
    z_stream& z = Unpacker();
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    int result = Z_OK;
    raw.clear();
    while (result == Z_OK && raw.size() <= kMaxRaw) {
        const std::size_t had = raw.size();
        raw.resize(had + 16384);
        z.next_out = raw.data() + had;
        z.avail_out = 16384;
        result = inflate(&z, Z_NO_FLUSH);
        raw.resize(had + 16384 - z.avail_out);
        if (result == Z_BUF_ERROR && z.avail_in != 0) result = Z_OK;   // only the output was full
    }
    return raw.size() <= kMaxRaw;
}

Bytes Deflate(const Bytes& raw, int level)
{
    z_stream& z = Packer(level);
    Bytes packed(deflateBound(&z, static_cast<uLong>(raw.size())));
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) return {};
    packed.resize(packed.size() - z.avail_out);
    return packed;
}

int Channels(int colour)
{
    switch (colour) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

std::size_t RowBytes(std::uint32_t width, int depth, int colour)
{
    return (static_cast<std::size_t>(width) * depth * Channels(colour) + 7) / 8;
}

// The unpacked size of the pixel data the header declares, filter bytes
// included; interlaced pictures hold seven smaller pictures one after another.
std::size_t RawSize(std::uint32_t width, std::uint32_t height, int depth, int colour, bool interlaced)
{
    if (!interlaced) return static_cast<std::size_t>(height) * (1 + RowBytes(width, depth, colour));
    static const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::size_t total = 0;
    for (const auto& p : passes) {
        const std::uint32_t w = width > static_cast<std::uint32_t>(p[0]) ? (width - p[0] + p[2] - 1) / p[2] : 0;
        const std::uint32_t h = height > static_cast<std::uint32_t>(p[1]) ? (height - p[1] + p[3] - 1) / p[3] : 0;
        if (w != 0 && h != 0) total += h * (1 + RowBytes(w, depth, colour));
    }
    return total;
}

std::uint32_t Side(Rng& rng)
{
    static const std::uint32_t edges[] = {1,  2,  3,  4,  7,   8,   9,   15,  16,  17,  29,  30,  31,
                                          32, 33, 63, 64, 65,  127, 128, 129, 255, 256, 257, 479, 480,
                                          481, 639, 640, 641, 1023, 1024, 16383, 16384};
    if (rng() % 3 == 0) return edges[rng() % std::size(edges)];
    return 1 + rng() % 300;
}

// A new declared size and format, one of the combinations PNG allows (and
// now and then one it does not).
void NewHeader(Bytes& ihdr, Rng& rng)
{
    static const int formats[][2] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                                     {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    const int what = static_cast<int>(rng() % 3);
    if (what != 1) {
        std::uint32_t w = Side(rng);
        std::uint32_t h = Side(rng);
        while (static_cast<std::uint64_t>(w) * h > kMaxPixels) (w > h ? w : h) /= 2;
        Put32(ihdr.data(), w);
        Put32(ihdr.data() + 4, h);
    }
    if (what != 0) {
        const auto& f = formats[rng() % std::size(formats)];
        ihdr[8] = static_cast<std::uint8_t>(f[1]);
        ihdr[9] = static_cast<std::uint8_t>(f[0]);
        if (rng() % 16 == 0) ihdr[8] = static_cast<std::uint8_t>(rng());
    }
    if (rng() % 4 == 0) ihdr[12] = ihdr[12] ? 0 : 1;
}

Bytes RandomBytes(std::size_t n, Rng& rng)
{
    Bytes b(n);
    for (std::uint8_t& v : b) v = static_cast<std::uint8_t>(rng());
    return b;
}

// Unpacks the pixels, changes one thing, packs them again.
bool Repack(std::vector<Chunk>& chunks, Rng& rng)
{
    Bytes packed;
    std::vector<Chunk> others;   // every chunk but the header, pixel data and end, in order
    for (std::size_t i = 1; i < chunks.size(); ++i) {
        if (chunks[i].type == "IDAT")
            packed.insert(packed.end(), chunks[i].data.begin(), chunks[i].data.end());
        else if (chunks[i].type != "IEND")
            others.push_back(chunks[i]);
    }
    Bytes raw;
    if (!Inflate(packed, raw)) return false;
    Bytes ihdr = chunks[0].data;

    switch (rng() % 3) {
    case 0: {
        const std::size_t n = raw.size();
        raw.resize(n + 64);
        raw.resize(LLVMFuzzerMutate(raw.data(), n, raw.size()));
        break;
    }
    case 1: NewHeader(ihdr, rng); break;
    default: {
        // A new palette of any length, and now and then a transparency table.
        const std::size_t entries = 1 + rng() % 256;
        std::erase_if(others, [](const Chunk& c) { return c.type == "PLTE" || c.type == "tRNS"; });
        others.insert(others.begin(), {"PLTE", RandomBytes(3 * entries, rng)});
        if (rng() % 2 == 0) others.insert(others.begin() + 1, {"tRNS", RandomBytes(rng() % (entries + 2), rng)});
        break;
    }
    }

    const std::uint32_t w = Get32(ihdr.data());
    const std::uint32_t h = Get32(ihdr.data() + 4);
    const int depth = ihdr[8];
    const int colour = ihdr[9];
    const bool interlaced = ihdr[12] != 0;
    if (depth <= 16 && static_cast<std::uint64_t>(w) * h <= kMaxPixels) {
        // Mostly exactly as much data as the header declares, with filter
        // types that exist; now and then too little or too much.
        const std::size_t want = RawSize(w, h, depth, colour, interlaced);
        if (want <= kMaxRaw && rng() % 8 != 0) {
            const std::size_t had = raw.size();
            raw.resize(want);
            for (std::size_t i = had; i < want; ++i) raw[i] = static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() : 0);
            if (!interlaced && rng() % 4 != 0) {
                const std::size_t stride = 1 + RowBytes(w, depth, colour);
                for (std::size_t at = 0; at < raw.size(); at += stride) raw[at] %= 5;
            }
        }
    }
    if (colour == 3 && rng() % 8 != 0 &&
        std::none_of(others.begin(), others.end(), [](const Chunk& c) { return c.type == "PLTE"; }))
        others.insert(others.begin(), {"PLTE", RandomBytes(3 * (1 + rng() % 256), rng)});

    const Bytes repacked = Deflate(raw, rng() % 16 == 0 ? 9 : 1);
    chunks.clear();
    chunks.push_back({"IHDR", ihdr});
    chunks.insert(chunks.end(), others.begin(), others.end());
    if (repacked.size() > 64 && rng() % 4 == 0) {   // pixel data split over two chunks
        const std::size_t half = repacked.size() / 2;
        chunks.push_back({"IDAT", Bytes(repacked.begin(), repacked.begin() + static_cast<long>(half))});
        chunks.push_back({"IDAT", Bytes(repacked.begin() + static_cast<long>(half), repacked.end())});
    } else {
        chunks.push_back({"IDAT", repacked});
    }
    chunks.push_back({"IEND", {}});
    return true;
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed)
{
    Rng rng(seed);
    const unsigned kind = rng() % 4;
    if (kind >= 2) {
        std::vector<Chunk> chunks;
        if (Parse(data, size, chunks) && Repack(chunks, rng)) {
            const Bytes out = Serialise(chunks);
            if (out.size() <= maxSize) {
                std::memcpy(data, out.data(), out.size());
                return out.size();
            }
        }
    }
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (kind != 0) FixChecksums(data, size);
    return size;
}
